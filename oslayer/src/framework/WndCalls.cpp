// The Win32 window calls as members of the window object.
#include <algorithm>

#include "os/Wnd.h"

namespace os {

BOOL CWnd::ShowWindow(int command) { return os::ShowWindow(m_hWnd, command); }

BOOL CWnd::UpdateWindow() { return os::UpdateWindow(m_hWnd); }

BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    return os::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
}

BOOL CWnd::GetWindowRect(RECT* rect) const { return os::GetWindowRect(m_hWnd, rect); }

BOOL CWnd::GetClientRect(RECT* rect) const { return os::GetClientRect(m_hWnd, rect); }

void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT window{};
    RECT workArea{};
    // Leaves the window where it is when either rectangle cannot be read.
    if (!GetWindowRect(&window) || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) return;
    // Without an alternate owner, the window is centered over its parent.
    const HWND over = alternateOwner != nullptr ? alternateOwner->m_hWnd : os::GetParent(m_hWnd);
    RECT area = workArea;
    // A missing, hidden or minimized owner, or one whose rectangle cannot be read, means the
    // window is centered on the work area instead.
    if (over == nullptr || !os::IsWindowVisible(over) || os::IsIconic(over) || !os::GetWindowRect(over, &area)) {
        area = workArea;
    }
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    // The window is clamped into the work area, with the left edge winning. With a work area from
    // 0 to 1920 and a width of 800, x is max(0, min(560, 1120)) = 560; with a width of 2000, it is
    // max(0, min(-40, -80)) = 0.
    const LONG x = std::max(workArea.left, std::min((area.left + area.right - width) / 2, workArea.right - width));
    const LONG y = std::max(workArea.top, std::min((area.top + area.bottom - height) / 2, workArea.bottom - height));
    // The window only moves: it keeps its size, z-order and activation.
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::SetWindowText(LPCWSTR text) { return os::SetWindowTextW(m_hWnd, text); }

BOOL CWnd::IsWindowVisible() const { return os::IsWindowVisible(m_hWnd); }

BOOL CWnd::SetForegroundWindow() { return os::SetForegroundWindow(m_hWnd); }

// Null when the parent has no attached framework object.
CWnd* CWnd::GetParent() const { return FromHandle(os::GetParent(m_hWnd)); }

UINT_PTR CWnd::SetTimer(UINT_PTR timerId, UINT elapse, TIMERPROC procedure) {
    return os::SetTimer(m_hWnd, timerId, elapse, procedure);
}

BOOL CWnd::KillTimer(UINT_PTR timerId) { return os::KillTimer(m_hWnd, timerId); }

// Queues the message and returns without waiting for it to be handled.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return os::PostMessageW(m_hWnd, message, wParam, lParam);
}

// Runs the window's handler and returns its result.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return os::SendMessageW(m_hWnd, message, wParam, lParam);
}

}  // namespace os
