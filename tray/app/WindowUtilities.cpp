/*
 * Holds the window and icon helpers, where a client size is turned into a window size with
 * AdjustWindowRect for the window's current style.
 */
#include "app/WindowUtilities.h"

#include "os/WindowResources.h"

namespace tray {

os::HICON destroyIconHandle(os::HICON icon) {
    if (icon != nullptr) os::DestroyIcon(icon);
    return nullptr;
}

void resizeWindowToClient(os::CWnd* window, int width, int height) {
    if (window == nullptr || window->GetSafeHwnd() == nullptr) return;
    // Starting at 0,0, the adjusted rectangle gets a negative left and top. The move uses them
    // only briefly, because CenterWindow sets the final position.
    os::RECT rect{0, 0, width, height};
    const auto style = static_cast<os::DWORD>(os::GetWindowLongPtrW(window->GetSafeHwnd(), os::GWL_STYLE));
    os::AdjustWindowRect(&rect, style, os::FALSE);
    os::MoveWindow(window->GetSafeHwnd(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, os::TRUE);
    window->CenterWindow();
}

}  // namespace tray
