#include "FailingAllocation.h"

#include <atomic>
#include <new>

namespace {
std::atomic<bool> failNothrow{false};
}

namespace testsupport {
FailingNothrowAllocation::FailingNothrowAllocation() { failNothrow = true; }
FailingNothrowAllocation::~FailingNothrowAllocation() { failNothrow = false; }
}  // namespace testsupport

// Replacements of the program's non-throwing allocation functions. They allocate through the
// throwing forms, so every block still pairs with the ordinary delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failNothrow) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (failNothrow) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
