/*
 * A CWnd's window is made only with the framework's class through WindowDispatch, which attaches
 * the object by handle. Each message reaches WindowProc, which tries the class's message map and
 * otherwise gives the message default processing. Default hands the message being handled back to
 * DefWindowProc, which is what the On* handlers do when they are not overridden. Destroying the
 * window leads to WM_NCDESTROY, where the dispatcher detaches the object and calls PostNcDestroy;
 * deleting the object while its window lives abandons the window instead.
 */
#include "os/Wnd.h"

#include "framework/WindowDispatch.h"
#include "framework/WindowObjects.h"
#include "os/Errors.h"

namespace os {

IMPLEMENT_DYNCREATE(CWnd)

CWnd::~CWnd() {
    // Detached before the window is destroyed, so the destruction messages never reach a
    // half-destroyed object.
    if (m_hWnd != nullptr) detail::WindowDispatch::abandon(*this);
}

CWnd* CWnd::FromHandle(HWND window) { return framework::WindowObjects::ofProcess().find(window); }

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, void* param) {
    // An object holds at most one window.
    if (m_hWnd != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the framework's own class is supported, so any class name given is refused.
    if (className != nullptr) {
        // The window never comes to exist, which ends its life as a refused creation does.
        PostNcDestroy();
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // `this` may be gone when creation fails (PostNcDestroy): only the result is looked at.
    return detail::WindowDispatch::create(*this, exStyle, windowName, style, x, y, width, height, parent, menu,
                                          param) != nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The resulting WM_NCDESTROY clears m_hWnd and runs PostNcDestroy through the dispatcher.
    return os::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // DefWindowProc is virtual, so overrides such as CDialog's WM_CLOSE handling apply to unmapped
    // messages.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const MessageMapEntry* const entry = GetMessageMap()->find(message, wParam);
    if (entry == nullptr) return FALSE;
    // The handler may delete this object: nothing of it is touched afterwards.
    *result = entry->handle(*this, wParam, lParam);
    return TRUE;
}

const MessageMap* CWnd::GetMessageMap() const {
    // The root map has no entries and no base, which ends every lookup chain.
    static const MessageMap map(nullptr);
    return &map;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::Default() { return detail::WindowDispatch::defaultProcessing(*this); }

// The result of the default processing becomes OnCreate's return value.
int CWnd::OnCreate(CREATESTRUCTW*) { return static_cast<int>(Default()); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSettingChange(UINT, LPCWSTR) { Default(); }

namespace detail {
CWnd* windowFromHandle(HWND window) { return CWnd::FromHandle(window); }
}  // namespace detail

}  // namespace os
