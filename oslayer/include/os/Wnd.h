#pragma once
// The window framework's window: a C++ object attached to a window (os/Windows.h) of the thread
// that created it. The framework's window procedure finds the object of a window and hands it every
// message: first to the object's WindowProc (a class overrides it to see messages before its
// message map), which searches the message map (os/MessageMap.h) and gives what no entry takes to
// DefWindowProc.
//
// Life of the pair: Create/CreateEx makes the window and attaches it (WM_NCCREATE and WM_CREATE
// already reach the object); the window's last message, WM_NCDESTROY, detaches it and then calls
// PostNcDestroy, which a class that lives as long as its window (a frame) uses to delete itself.
// When the application's main window goes, the thread's message loop is told to end
// (PostQuitMessage(0)) and the application forgets it. Deleting an object whose window still
// exists destroys the window, whose last messages then no longer reach the object.
//
// A window object belongs to the thread that created its window: only that thread calls it.
#include "os/MessageMap.h"
#include "os/RuntimeClass.h"
#include "os/Windows.h"

namespace os {

namespace detail {
struct WindowDispatch;
}

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The window; null while the object has none.
    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The class's run-time record (os/RuntimeClass.h): CWnd's, unless a class declares its own.
    static const CRuntimeClass classCWnd;
    static CWnd* CreateObject();
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // The object attached to a window of this process; null for a window without one.
    static CWnd* FromHandle(HWND window);

    // Creates the window with the framework's window class (`className` must be null) and attaches
    // it. FALSE with the last error when the window is not made (WM_CREATE refused it: 1400, or
    // CreateWindowExW's own failures; 87 for a class name or an object that has a window). A failed
    // creation ends the object's window life as a destroyed window does: PostNcDestroy runs once, so
    // a frame has deleted itself when Create returns FALSE.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, void* param = nullptr);
    BOOL DestroyWindow();

    // The window's part of the chain a message goes through before it is dispatched (the window it is
    // for, then that window's parents, then the application): TRUE swallows the message.
    virtual BOOL PreTranslateMessage(MSG* message);
    // Every message of the window: the message map, then DefWindowProc. The result is the message's.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The window calls of the Win32 API, for this window.
    BOOL ShowWindow(int command);
    BOOL UpdateWindow();
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags);
    BOOL GetWindowRect(RECT* rect) const;
    BOOL GetClientRect(RECT* rect) const;
    // Centres the window over `alternateOwner`, else its parent or owner when that is shown and not
    // minimized, else the work area; the window is kept inside the work area.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL SetWindowText(LPCWSTR text);
    BOOL IsWindowVisible() const;
    BOOL SetForegroundWindow();
    CWnd* GetParent() const;
    UINT_PTR SetTimer(UINT_PTR timerId, UINT elapse, TIMERPROC procedure = nullptr);
    BOOL KillTimer(UINT_PTR timerId);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    virtual const MessageMap* GetMessageMap() const;
    // What the window does with a message no entry takes: DefWindowProcW (WM_CLOSE destroys).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window's last message, the object already detached; nothing by default.
    virtual void PostNcDestroy();
    // The default processing of the message being handled (for handlers that chain to it).
    LRESULT Default();
    // Searches the message map; TRUE when an entry handled the message (its result in *result).
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // The handlers a derived class's handler chains to: each gives the message its default processing.
    int OnCreate(CREATESTRUCTW* create);
    void OnClose();
    void OnTimer(UINT_PTR timerId);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnSettingChange(UINT flags, LPCWSTR section);

private:
    // The framework's window procedure, which attaches, dispatches and detaches.
    friend struct detail::WindowDispatch;
};

}  // namespace os
