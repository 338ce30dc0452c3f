#include "windows/WindowTable.h"

#include "os/System.h"

namespace os::detail {

WindowTable& windowTable() {
    static WindowTable* instance = new WindowTable;  // threads may end after static destruction began
    return *instance;
}

WindowRecord* findWindow(WindowTableState& state, HWND window) {
    auto found = state.windows.find(window);
    return found == state.windows.end() ? nullptr : &found->second;
}

bool copyWindow(HWND window, WindowRecord& copy) {
    return changeWindow(window, [&](WindowRecord& record) { copy = record; });
}

HWND newWindowHandle(WindowTableState& state) {
    const std::uint64_t value =
        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) | static_cast<std::uint64_t>(++state.lastSerial);
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

void forgetWindowsOfThread(DWORD threadId) {
    windowTable().locked([threadId](WindowTableState& state) {
        for (auto it = state.windows.begin(); it != state.windows.end();) {
            if (it->second.threadId != threadId) {
                ++it;
                continue;
            }
            if (state.active == it->first) state.active = nullptr;
            it = state.windows.erase(it);
        }
        state.focus.erase(threadId);
    });
}

}  // namespace os::detail
