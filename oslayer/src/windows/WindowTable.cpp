/*
 * Keeps the process's window records in one lock-guarded table, reached through windowTable(). The
 * functions here answer from it: they look up and copy a record, make new handles, describe
 * top-level windows and drop the windows of a thread that ended. Each function enters the table
 * through locked(), so a record pointer from findWindow is used only inside that call.
 * forgetWindowsOfThread gathers under the lock what it must announce and reports it only after the
 * lock is released.
 */
#include "windows/WindowTable.h"

#include "base/DesktopEntry.h"
#include "os/System.h"

namespace os::detail {

WindowTable& windowTable() {
    static WindowTable* instance = new WindowTable;  // threads may end after static destruction began
    return *instance;
}

// The pointer points into the map, so it stays good only while the caller holds the lock and the
// entry is not erased.
WindowRecord* findWindow(WindowTableState& state, HWND window) {
    auto found = state.windows.find(window);
    return found == state.windows.end() ? nullptr : &found->second;
}

bool copyWindow(HWND window, WindowRecord& copy) {
    return changeWindow(window, [&](WindowRecord& record) { copy = record; });
}

// Must run under the table's lock because it bumps lastSerial. Example: process id 0x1234 and a
// previous serial of 0 give the handle 0x0000123400000001.
HWND newWindowHandle(WindowTableState& state) {
    const std::uint64_t value =
        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) | static_cast<std::uint64_t>(++state.lastSerial);
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

namespace {

// WS_CAPTION is two style bits, so a caption is reported only when both are set.
TopLevelWindow describe(const WindowRecord& record) {
    return TopLevelWindow{record.handle, record.className, record.title, record.rect, (record.style & WS_VISIBLE) != 0,
                          (record.style & WS_CAPTION) == WS_CAPTION};
}

// Child windows and windows already in WM_DESTROY are neither listed nor described; to callers
// they read as absent.
bool announced(const WindowRecord& record) { return (record.style & WS_CHILD) == 0 && !record.destroying; }

}  // namespace

bool describeTopLevelWindow(HWND window, TopLevelWindow& out) {
    return windowTable().locked([&](WindowTableState& state) {
        const WindowRecord* record = findWindow(state, window);
        if (record == nullptr || !announced(*record)) return false;
        out = describe(*record);
        return true;
    });
}

std::vector<TopLevelWindow> allTopLevelWindows() {
    return windowTable().locked([](WindowTableState& state) {
        std::vector<TopLevelWindow> windows;
        for (const auto& entry : state.windows)
            if (announced(entry.second)) windows.push_back(describe(entry.second));
        return windows;
    });
}

void forgetWindowsOfThread(DWORD threadId) {
    std::vector<HWND> topLevel;
    windowTable().locked([threadId, &topLevel](WindowTableState& state) {
        // erase returns the next iterator, so each pass advances either by erase or by ++it, never
        // both.
        for (auto it = state.windows.begin(); it != state.windows.end();) {
            if (it->second.threadId != threadId) {
                ++it;
                continue;
            }
            if (state.active == it->first) state.active = nullptr;
            if (announced(it->second)) topLevel.push_back(it->first);
            it = state.windows.erase(it);
        }
        state.focus.erase(threadId);
    });
    // topLevelWindowGone runs after locked() has returned, so nothing it does happens under the
    // table's lock.
    for (HWND window : topLevel) topLevelWindowGone(window);
}

}  // namespace os::detail
