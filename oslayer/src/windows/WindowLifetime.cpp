// Windows come and go: creation with its WM_NCCREATE and WM_CREATE, destruction with WM_DESTROY and
// WM_NCDESTROY, and the windows a destroyed window takes with it.
#include <vector>

#include "os/Errors.h"
#include "os/System.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "base/DesktopEntry.h"
#include "base/FailureCountdown.h"
#include "windows/Screen.h"
#include "windows/SessionNotifications.h"
#include "windows/ThreadQueues.h"
#include "windows/WindowCalls.h"
#include "windows/WindowClasses.h"
#include "windows/WindowTable.h"

namespace os {

namespace {

detail::FailureCountdown& creationFailures() {
    static detail::FailureCountdown countdown;
    return countdown;
}

// Where a window goes when its creator leaves the place to the layer: a top-level window at the
// work area's corner with half the screen, a child at its parent's corner with no size.
RECT placeWindow(DWORD style, int x, int y, int width, int height) {
    const bool child = (style & WS_CHILD) != 0;
    const RECT area = detail::workArea();
    if (x == CW_USEDEFAULT) {
        x = child ? 0 : area.left;
        y = child ? 0 : area.top;
    }
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : GetSystemMetrics(SM_CXSCREEN) / 2;
        height = child ? 0 : GetSystemMetrics(SM_CYSCREEN) / 2;
    }
    return RECT{x, y, x + width, y + height};
}

// The error that keeps a window from having `parent`, or 0.
DWORD checkParent(HWND parent, DWORD style) {
    if (parent == nullptr) return (style & WS_CHILD) != 0 ? ERROR_TLW_WITH_WSCHILD : 0;
    detail::WindowRecord record;
    if (!detail::copyWindow(parent, record)) return ERROR_INVALID_WINDOW_HANDLE;
    // A child lives in its parent's queue; an owner may be another thread's.
    return (style & WS_CHILD) != 0 && record.threadId != GetCurrentThreadId() ? ERROR_ACCESS_DENIED : 0;
}

std::vector<HWND> windowsUnder(HWND parent) {
    return detail::windowTable().locked([parent](detail::WindowTableState& state) {
        std::vector<HWND> below;
        for (const auto& entry : state.windows)
            if (entry.second.parent == parent && !entry.second.destroying) below.push_back(entry.first);
        return below;
    });
}

// Marks the window as going; false when it went already or is going (DestroyWindow inside its own
// WM_DESTROY does nothing more). `topLevel` says whether the desktop knows it.
bool startDestroying(HWND window, bool& topLevel) {
    return detail::windowTable().locked([window, &topLevel](detail::WindowTableState& state) {
        detail::WindowRecord* record = detail::findWindow(state, window);
        if (record == nullptr || record->destroying) return false;
        record->destroying = true;
        topLevel = (record->style & WS_CHILD) == 0;
        return true;
    });
}

void endWindow(HWND window) {
    std::shared_ptr<detail::ThreadQueue> queue = detail::windowTable().locked([window](detail::WindowTableState& state) {
        std::shared_ptr<detail::ThreadQueue> owner;
        if (detail::WindowRecord* record = detail::findWindow(state, window)) owner = record->queue;
        state.windows.erase(window);
        if (state.active == window) state.active = nullptr;
        for (auto& focus : state.focus)
            if (focus.second == window) focus.second = nullptr;
        return owner;
    });
    if (queue) queue->removeWindow(window);
    detail::forgetSessionNotifications(window);
}

void destroyWindow(HWND window) {
    bool topLevel = false;
    if (!startDestroying(window, topLevel)) return;
    // As on Windows, the window leaves the screen before it is told that it goes: while its handlers
    // run, the desktop no longer shows it, so a window they open in its place never shows beside it.
    if (topLevel) detail::topLevelWindowGone(window);
    LRESULT ignored = 0;
    detail::callWindow(window, WM_DESTROY, 0, 0, ignored);
    for (HWND below : windowsUnder(window))
        if (detail::checkOwnWindow(below) == 0) destroyWindow(below);
    detail::callWindow(window, WM_NCDESTROY, 0, 0, ignored);
    endWindow(window);
}

}  // namespace

void failNextWindowCreations(int count) { creationFailures().arm(count); }

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    if (creationFailures().takeOne()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::optional<detail::WindowClass> windowClass = detail::findWindowClass(className);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (const DWORD error = checkParent(parent, style)) {
        SetLastError(error);
        return nullptr;
    }
    detail::ThreadQueue& queue = detail::currentThreadQueue();
    detail::WindowRecord record;
    record.threadId = GetCurrentThreadId();
    record.queue = detail::findThreadQueue(record.threadId);
    record.className = windowClass->name;
    record.procedure = windowClass->procedure;
    record.instance = instance;
    record.title = windowName == nullptr ? L"" : windowName;
    record.style = style & ~WS_VISIBLE;  // shown once created
    record.exStyle = exStyle;
    record.rect = placeWindow(style, x, y, width, height);
    record.parent = parent;
    record.menu = menu;
    HWND window = detail::windowTable().locked([&record](detail::WindowTableState& state) {
        record.handle = detail::newWindowHandle(state);
        state.windows.emplace(record.handle, record);
        return record.handle;
    });
    queue.addWindow(window);

    CREATESTRUCTW create{param,
                         instance,
                         menu,
                         parent,
                         static_cast<int>(record.rect.bottom - record.rect.top),
                         static_cast<int>(record.rect.right - record.rect.left),
                         static_cast<int>(record.rect.top),
                         static_cast<int>(record.rect.left),
                         static_cast<LONG>(style),
                         windowName,
                         windowClass->name.c_str(),
                         exStyle};
    LRESULT accepted = 0, created = 0;
    detail::callWindow(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create), accepted);
    if (accepted == FALSE) {  // the window never was: only its non-client end is told
        detail::callWindow(window, WM_NCDESTROY, 0, 0, created);
        endWindow(window);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    detail::callWindow(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create), created);
    if (created == -1) {
        destroyWindow(window);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0)
        ShowWindow(window, SW_SHOW);
    else if ((style & WS_CHILD) == 0)
        detail::topLevelWindowChanged(window);
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (const DWORD error = detail::checkOwnWindow(window)) {
        SetLastError(error);
        return FALSE;
    }
    destroyWindow(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    detail::WindowRecord record;
    return detail::copyWindow(window, record) ? TRUE : FALSE;
}

}  // namespace os
