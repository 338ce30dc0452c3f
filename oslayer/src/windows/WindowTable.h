#pragma once
// The process's windows: each handle's record, which thread owns it, and the activation and
// focus. One lock guards them all; a window procedure is never called under it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/PlainMutex.h"
#include "os/Windows.h"
#include "windows/ThreadQueue.h"

namespace os::detail {

struct WindowRecord {
    HWND handle = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    std::wstring className;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    std::wstring title;
    DWORD style = 0;  // WS_VISIBLE, WS_MINIMIZE and WS_DISABLED say the shown and enabled state
    DWORD exStyle = 0;
    RECT rect{};  // screen coordinates for a top-level window, the parent's client area for a child
    HWND parent = nullptr;  // a child's parent or a top-level window's owner
    HMENU menu = nullptr;   // a top-level window's menu, a child's id
    LONG_PTR userData = 0;
    bool destroying = false;  // between WM_DESTROY and the window's end
};

struct WindowTableState {
    std::map<HWND, WindowRecord> windows;
    HWND active = nullptr;
    std::map<DWORD, HWND> focus;  // per thread
    std::uint32_t lastSerial = 0;
};

class WindowTable {
public:
    // Runs `use` with the table's state under its lock and returns what it returns.
    template <class Use>
    auto locked(Use&& use) {
        PlainLock guard(lock_);
        return use(state_);
    }

private:
    PlainMutex lock_;
    WindowTableState state_ GUARDED_BY(lock_);
};

WindowTable& windowTable();

// The record of a window of the process; null when `window` names none.
WindowRecord* findWindow(WindowTableState& state, HWND window);

// A copy of a window's record, taken under the lock; false when `window` names no window.
bool copyWindow(HWND window, WindowRecord& copy);
// Runs `change` on the window's record under the lock; false when `window` names no window.
template <class Change>
bool changeWindow(HWND window, Change&& change) {
    return windowTable().locked([&](WindowTableState& state) {
        WindowRecord* record = findWindow(state, window);
        if (record != nullptr) change(*record);
        return record != nullptr;
    });
}

// A new handle: the process id in the high 32 bits and a serial number never used before.
HWND newWindowHandle(WindowTableState& state);

// Drops the windows of a thread that ended, without a message.
void forgetWindowsOfThread(DWORD threadId);

}  // namespace os::detail
