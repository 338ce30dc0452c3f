/*
 * Keeps the process's handle table: a map from handle value to a shared reference to the object
 * and that handle's inheritance flag, behind one lock. insertHandle hands out the next value;
 * findHandle, removeHandle and the inheritance functions look a value up under that lock;
 * inheritableObjects collects, for a started process, the objects of the inheritable handles. Each
 * function holds the lock for its whole lookup, so a handle removed on one thread is seen by
 * another either still open or already gone.
 */
#include "base/HandleTable.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "os/Errors.h"
#include "os/PlainMutex.h"

namespace os::detail {

namespace {

// One open handle: the reference that keeps its object alive and whether started processes inherit
// this handle.
struct Entry {
    std::shared_ptr<KernelObject> object;
    bool inheritable = false;
};

struct Table {
    PlainMutex lock;
    std::unordered_map<std::uintptr_t, Entry> objects GUARDED_BY(lock);
    // Handle values are multiples of 4 as on Windows, never 0 nor INVALID_HANDLE_VALUE.
    std::uintptr_t next GUARDED_BY(lock) = 0x104;
};

Table& table() {
    static Table* instance = new Table;  // outlives every static that may still close handles
    return *instance;
}

}  // namespace

void setInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE insertHandle(std::shared_ptr<KernelObject> object, bool inheritable) {
    Table& t = table();
    PlainLock guard(t.lock);
    // Values go 0x104, 0x108, 0x10C and on; the counter only grows, so the value of a closed
    // handle is not handed out again by it.
    std::uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, Entry{std::move(object), inheritable});
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> findHandle(HANDLE handle) {
    Table& t = table();
    PlainLock guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second.object;
}

bool removeHandle(HANDLE handle) {
    // Declared before the lock guard, so it is destroyed after the guard releases the lock; an
    // object's destructor that reached the table again would otherwise block on the lock this
    // thread still held.
    std::shared_ptr<KernelObject> released;  // destroyed outside the table's lock
    Table& t = table();
    PlainLock guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    released = std::move(it->second.object);
    t.objects.erase(it);
    return true;
}

std::optional<bool> handleInheritance(HANDLE handle) {
    Table& t = table();
    PlainLock guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return std::nullopt;
    return it->second.inheritable;
}

bool setHandleInheritance(HANDLE handle, bool inheritable) {
    Table& t = table();
    PlainLock guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    it->second.inheritable = inheritable;
    return true;
}

std::vector<std::shared_ptr<KernelObject>> inheritableObjects() {
    std::vector<std::shared_ptr<KernelObject>> found;
    Table& t = table();
    PlainLock guard(t.lock);
    // Two handles to one object give it once; the search runs over what was found so far, in the
    // map's order.
    for (const auto& [value, entry] : t.objects)
        if (entry.inheritable && std::find(found.begin(), found.end(), entry.object) == found.end())
            found.push_back(entry.object);
    return found;
}

}  // namespace os::detail
