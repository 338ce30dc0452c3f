#pragma once
// The framework's window class and its procedure: the one way messages reach window objects.
#include "os/Wnd.h"

namespace os::detail {

struct WindowDispatch {
    // The framework's window class, registered with the first call; null with the last error when
    // it cannot be registered.
    static LPCWSTR className();

    // Makes the window of `object` with the framework's class; the object is attached when the
    // window's first message reaches the procedure. Null with the last error when no window is made,
    // after the object's PostNcDestroy if its window never came to exist.
    static HWND create(CWnd& object, DWORD exStyle, LPCWSTR windowName, DWORD style, int x, int y, int width,
                       int height, HWND parent, HMENU menu, void* param);

    // Gives the message being handled on this thread its window's default processing; 0 outside a
    // message of `object`'s window.
    static LRESULT defaultProcessing(CWnd& object);

    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The object is going while its window still exists: it is detached first, so the window's last
    // messages no longer reach it, and then the window is destroyed.
    static void abandon(CWnd& object);

private:
    // WM_NCDESTROY has been handled: the object is detached, a main window ends its thread's loop,
    // and PostNcDestroy runs last.
    static void endWindowLife(CWnd& object, HWND window);
};

}  // namespace os::detail
