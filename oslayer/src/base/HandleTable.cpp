#include "base/HandleTable.h"

#include <cstdint>
#include <unordered_map>

#include "os/Errors.h"
#include "os/PlainMutex.h"

namespace os::detail {

namespace {

struct Table {
    PlainMutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects GUARDED_BY(lock);
    // Handle values are multiples of 4 as on Windows, never 0 nor INVALID_HANDLE_VALUE.
    std::uintptr_t next GUARDED_BY(lock) = 0x104;
};

Table& table() {
    static Table* instance = new Table;  // outlives every static that may still close handles
    return *instance;
}

}  // namespace

void setInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
    Table& t = table();
    PlainLock guard(t.lock);
    std::uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> findHandle(HANDLE handle) {
    Table& t = table();
    PlainLock guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> released;  // destroyed outside the table's lock
    Table& t = table();
    PlainLock guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    released = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace os::detail
