#include "tray/frame/AllocationFailure.h"

#include <dlfcn.h>

#include <new>

namespace {

// The size whose next allocation on this thread fails; 0 for none. Kept per thread, so that the
// program's other threads allocate on undisturbed.
thread_local std::size_t failingSize = 0;

// The allocator this one stands in front of: the sanitizer's in its builds, the C++ library's
// otherwise, so that every other allocation and every deletion stays theirs.
using Allocate = void* (*)(std::size_t);
Allocate replacedAllocator() {
    static const Allocate next = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "_Znwm"));
    return next;
}

}  // namespace

namespace traytest {

void failNextAllocationOf(std::size_t size) { failingSize = size; }

}  // namespace traytest

void* operator new(std::size_t size) {
    if (size != 0 && size == failingSize) {
        failingSize = 0;
        throw std::bad_alloc();
    }
    const Allocate next = replacedAllocator();
    if (next == nullptr) throw std::bad_alloc();
    return next(size);
}
