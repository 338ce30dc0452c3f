// What a window is: shown or hidden, minimized, enabled, where it lies and how large, its title,
// parent and data. Calls that tell the window of a change (through its procedure) serve the
// window's own thread; the questions serve any thread.
#include <algorithm>
#include <cwchar>

#include "os/Errors.h"
#include "os/System.h"
#include "os/Windows.h"
#include "base/DesktopEntry.h"
#include "windows/Activation.h"
#include "windows/WindowCalls.h"
#include "windows/WindowTable.h"

namespace os {

namespace {

// The only wParam that SetWindowPos sends with WM_SIZE.
constexpr WPARAM SIZE_RESTORED = 0;

// Packs two coordinates into an lParam as low and high 16-bit words, keeping only the low 16 bits
// of each: x=-1, y=2 gives 0x0002FFFF.
LPARAM packPoint(LONG x, LONG y) {
    return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}

// Only a top-level window's menu field is a menu; a child's holds its id, which GetWindowLongPtrW
// reads through GWLP_ID.
bool hasMenu(const detail::WindowRecord& record) { return (record.style & WS_CHILD) == 0 && record.menu != nullptr; }

// How far the client area lies inside the window's rectangle on each side.
RECT frameOf(const detail::WindowRecord& record) {
    // AdjustWindowRect grows an empty rectangle, leaving left and top negative; negating them
    // gives each side as a positive inset, so a frame of 4 with a caption of 20 gives {4, 24, 4,
    // 4}.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, record.style, hasMenu(record) ? TRUE : FALSE);
    return RECT{-frame.left, -frame.top, frame.right, frame.bottom};
}

RECT clientRectOf(const detail::WindowRecord& record) {
    const RECT frame = frameOf(record);
    // The client size is the window size minus both insets, never below 0: a 100x50 window with
    // insets {4,24,4,4} has a 92x22 client.
    return RECT{0, 0, std::max<LONG>(0, record.rect.right - record.rect.left - frame.left - frame.right),
                std::max<LONG>(0, record.rect.bottom - record.rect.top - frame.top - frame.bottom)};
}

// A child's rectangle is relative to its parent's client area, so the parent's screen corner plus
// the parent's left and top insets is added, recursing up through each parent.
RECT screenRectOf(const detail::WindowRecord& record) {
    RECT rect = record.rect;
    detail::WindowRecord parent;
    // A child whose parent can no longer be copied keeps its stored rectangle as is.
    if ((record.style & WS_CHILD) != 0 && detail::copyWindow(record.parent, parent)) {
        const RECT parentRect = screenRectOf(parent);
        const RECT frame = frameOf(parent);
        const LONG dx = parentRect.left + frame.left, dy = parentRect.top + frame.top;
        rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    }
    return rect;
}

// The record of a window of the calling thread, or false with the last error set: 1400 for no
// window, 50 for another thread's, which would have to be told through its procedure.
bool ownWindow(HWND window, detail::WindowRecord& record) {
    // checkOwnWindow's 5 for another thread's window becomes 50, matching the error callWindow
    // gives for a call across threads.
    DWORD error = detail::checkOwnWindow(window);
    if (error == ERROR_ACCESS_DENIED) error = ERROR_NOT_SUPPORTED;
    // A window that went between the check and the copy gets 1400.
    if (error == 0 && detail::copyWindow(window, record)) return true;
    SetLastError(error == 0 ? ERROR_INVALID_WINDOW_HANDLE : error);
    return false;
}

// For questions that any thread may ask; nothing is sent to the window.
bool anyWindow(HWND window, detail::WindowRecord& record) {
    if (detail::copyWindow(window, record)) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

void setStyleBit(HWND window, DWORD bit, bool on) {
    detail::changeWindow(window, [&](detail::WindowRecord& record) {
        record.style = on ? (record.style | bit) : (record.style & ~bit);
    });
}

// The show commands that activate a top-level window; SW_SHOWNA, SW_SHOWNOACTIVATE and SW_MINIMIZE
// do not.
bool activatesOnShow(int command) {
    return command == SW_SHOWNORMAL || command == SW_SHOWMINIMIZED || command == SW_SHOW || command == SW_RESTORE;
}

}  // namespace

BOOL ShowWindow(HWND window, int command) {
    // Any other command fails before the window is looked up.
    if (command != SW_HIDE && command != SW_SHOWNORMAL && command != SW_SHOWMINIMIZED && command != SW_SHOW &&
        command != SW_MINIMIZE && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_RESTORE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    detail::WindowRecord record;
    if (!ownWindow(window, record)) return FALSE;
    // record was copied before the style bits change, so it still holds the old visibility.
    const bool wasVisible = (record.style & WS_VISIBLE) != 0;
    const bool visible = command != SW_HIDE;
    setStyleBit(window, WS_VISIBLE, visible);
    if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE) setStyleBit(window, WS_MINIMIZE, true);
    // SW_SHOW, SW_SHOWNA and SW_HIDE leave the minimized bit as it was.
    if (command == SW_SHOWNORMAL || command == SW_SHOWNOACTIVATE || command == SW_RESTORE) setStyleBit(window, WS_MINIMIZE, false);
    LRESULT ignored = 0;
    // WM_SHOWWINDOW is sent only on a real change, so showing a window that is already shown sends
    // nothing.
    if (wasVisible != visible) detail::callWindow(window, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0, ignored);
    // Children take no part in activation or in the desktop's list of top-level windows.
    if ((record.style & WS_CHILD) == 0) {
        if (activatesOnShow(command))
            detail::activateWindow(window);
        else if (command == SW_HIDE || command == SW_MINIMIZE)
            detail::deactivateWindow(window);
        detail::topLevelWindowChanged(window);
    }
    // As on Windows, the result is the previous visibility, not success.
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    detail::WindowRecord record;
    return detail::copyWindow(window, record) && (record.style & WS_VISIBLE) != 0 ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    detail::WindowRecord record;
    return detail::copyWindow(window, record) && (record.style & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

// Paints nothing; it only reports whether the handle names a window.
BOOL UpdateWindow(HWND window) {
    detail::WindowRecord record;
    return anyWindow(window, record) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    detail::WindowRecord before;
    if (!ownWindow(window, before)) return FALSE;
    RECT rect = before.rect;
    // A move keeps the size: {10,10,110,60} moved to x=0, y=0 becomes {0,0,100,50}. A negative new
    // width or height becomes 0.
    if ((flags & SWP_NOMOVE) == 0) rect = RECT{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    if ((flags & SWP_NOSIZE) == 0) {
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    // after is filled inside the lock, so the messages below see the record exactly as stored,
    // flag changes included.
    detail::WindowRecord after = before;
    detail::changeWindow(window, [&](detail::WindowRecord& record) {
        record.rect = rect;
        if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_TOPMOST) record.exStyle |= WS_EX_TOPMOST;
        if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_NOTOPMOST) record.exStyle &= ~WS_EX_TOPMOST;
        if ((flags & SWP_SHOWWINDOW) != 0) record.style |= WS_VISIBLE;
        if ((flags & SWP_HIDEWINDOW) != 0) record.style &= ~WS_VISIBLE;
        after = record;
    });
    LRESULT ignored = 0;
    const RECT frame = frameOf(after);
    // WM_MOVE carries the client area's new corner, which is the window corner plus the left and
    // top insets.
    if (rect.left != before.rect.left || rect.top != before.rect.top)
        detail::callWindow(window, WM_MOVE, 0, packPoint(rect.left + frame.left, rect.top + frame.top), ignored);
    const RECT client = clientRectOf(after), oldClient = clientRectOf(before);
    // WM_SIZE goes only when the client width or height changed, so a pure move sends none.
    if (client.right != oldClient.right || client.bottom != oldClient.bottom)
        detail::callWindow(window, WM_SIZE, SIZE_RESTORED, packPoint(client.right, client.bottom), ignored);
    if ((after.style & WS_CHILD) == 0) {
        // A hide deactivates even with SWP_NOACTIVATE; otherwise any call without SWP_NOACTIVATE
        // activates the window.
        if ((flags & SWP_HIDEWINDOW) != 0)
            detail::deactivateWindow(window);
        else if ((flags & SWP_NOACTIVATE) == 0)
            detail::activateWindow(window);
        detail::topLevelWindowChanged(window);
    }
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    // The repaint flag is ignored, and MoveWindow never changes z-order or activation.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives screen coordinates, unlike GetClientRect, which measures from the client area's own
// corner.
BOOL GetWindowRect(HWND window, RECT* rect) {
    detail::WindowRecord record;
    if (rect == nullptr || !anyWindow(window, record)) return FALSE;
    *rect = screenRectOf(record);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    detail::WindowRecord record;
    if (rect == nullptr || !anyWindow(window, record)) return FALSE;
    *rect = clientRectOf(record);
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The width of one side of the frame: a thick frame wins over a dialog frame, which wins over
    // a plain border; a style with none of these has no frame.
    int frame = 0;
    if ((style & WS_THICKFRAME) != 0)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) != 0)
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if ((style & WS_BORDER) != 0)
        frame = GetSystemMetrics(SM_CXBORDER);
    int top = frame;
    // WS_CAPTION holds two bits, and it counts as a caption only when both are set.
    if ((style & WS_CAPTION) == WS_CAPTION) top += GetSystemMetrics(SM_CYCAPTION);
    if (menu) top += GetSystemMetrics(SM_CYMENU);
    rect->left -= frame;
    rect->right += frame;
    rect->top -= top;
    // The bottom grows only by the frame; the top also takes the caption and the menu.
    rect->bottom += frame;
    return TRUE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    detail::WindowRecord record;
    if (!ownWindow(window, record)) return FALSE;
    LRESULT result = 0;
    // The procedure's result decides success; this call stores no title itself.
    detail::callWindow(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), result);
    return result != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int size) {
    if (text == nullptr || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The buffer is emptied first, so every later failure leaves it as an empty string.
    text[0] = L'\0';
    detail::WindowRecord record;
    if (!anyWindow(window, record)) return 0;
    LRESULT result = 0;
    // Another thread's window is not asked: its title is read as Windows reads another process's.
    if (detail::callWindow(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text), result) == 0)
        return static_cast<int>(result);
    // The fallback for another thread's window copies at most size-1 characters: size 4 and title
    // "Hello" give "Hel" and return 3.
    const std::size_t copied = std::min<std::size_t>(record.title.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(text, record.title.data(), copied);
    text[copied] = L'\0';
    return static_cast<int>(copied);
}

int GetWindowTextLengthW(HWND window) {
    detail::WindowRecord record;
    if (!anyWindow(window, record)) return 0;
    LRESULT result = 0;
    // Same split as GetWindowTextW: on the owning thread the procedure answers; any other thread
    // gets the stored title's length.
    if (detail::callWindow(window, WM_GETTEXTLENGTH, 0, 0, result) == 0) return static_cast<int>(result);
    return static_cast<int>(record.title.size());
}

HWND GetParent(HWND window) {
    detail::WindowRecord record;
    return anyWindow(window, record) ? record.parent : nullptr;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    detail::WindowRecord record;
    if (!anyWindow(window, record)) return 0;
    // Every window belongs to this process.
    if (processId != nullptr) *processId = GetCurrentProcessId();
    return record.threadId;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    detail::WindowRecord record;
    if (!anyWindow(window, record)) return 0;
    switch (index) {
    case GWLP_USERDATA: return record.userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(record.procedure);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(record.instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(record.parent);
    // This is the field that CreateWindowExW filled from its menu argument.
    case GWLP_ID: return reinterpret_cast<LONG_PTR>(record.menu);
    case GWL_STYLE: return static_cast<LONG_PTR>(record.style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(record.exStyle);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    // Only the user data and the procedure can be changed; any other index fails, the style
    // included.
    if (index != GWLP_USERDATA && index != GWLP_WNDPROC) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // A null procedure would leave the window with nothing to call.
    if (index == GWLP_WNDPROC && value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR previous = 0;
    // Any thread may change these fields; found is false for a handle that names no window.
    const bool found = detail::changeWindow(window, [&](detail::WindowRecord& record) {
        if (index == GWLP_USERDATA) {
            previous = record.userData;
            record.userData = value;
        } else {
            previous = reinterpret_cast<LONG_PTR>(record.procedure);
            record.procedure = reinterpret_cast<WNDPROC>(value);
        }
    });
    // The old value may be 0, so success clears the last error for the caller to tell.
    SetLastError(found ? ERROR_SUCCESS : ERROR_INVALID_WINDOW_HANDLE);
    return previous;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    detail::WindowRecord record;
    if (!ownWindow(window, record)) return FALSE;
    // As on Windows, the result is the old disabled state.
    const bool wasDisabled = (record.style & WS_DISABLED) != 0;
    setStyleBit(window, WS_DISABLED, !enable);
    LRESULT ignored = 0;
    // WM_ENABLE goes only on a change, which is when wasDisabled equals enable; any nonzero
    // enable, such as 2, counts as true.
    if (wasDisabled == static_cast<bool>(enable)) detail::callWindow(window, WM_ENABLE, enable ? TRUE : FALSE, 0, ignored);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    detail::WindowRecord record;
    // A handle that names no window reads as disabled.
    return detail::copyWindow(window, record) && (record.style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

}  // namespace os
