/*
 * Keeps a map of the process's window handles to their objects, guarded by one lock taken on every
 * call, so any thread can look up an object while the window's own thread attaches or detaches it.
 */
#include "framework/WindowObjects.h"

namespace os::framework {

WindowObjects& WindowObjects::ofProcess() {
    // A function-local static, built on first use; C++ makes that first build thread-safe.
    static WindowObjects objects;
    return objects;
}

void WindowObjects::attach(HWND window, CWnd& object) {
    PlainLock lock(lock_);
    // Attaching replaces any object already recorded for the handle.
    objects_[window] = &object;
}

void WindowObjects::detach(HWND window) {
    PlainLock lock(lock_);
    objects_.erase(window);
}

CWnd* WindowObjects::find(HWND window) {
    PlainLock lock(lock_);
    const auto found = objects_.find(window);
    return found == objects_.end() ? nullptr : found->second;
}

}  // namespace os::framework
