/*
 * Loads icons from the shared resource library at the system's icon sizes and hands URLs to the
 * main window through a posted message.
 */
#include "app/TrayApp.h"

#include <memory>

#include "frame/FrameMessages.h"
#include "os/WindowResources.h"
#include "os/Wnd.h"

namespace tray {

os::HICON CTrayApp::LoadLargeIcon(std::uint32_t id) const { return loadIcon(id, os::SM_CXICON); }

os::HICON CTrayApp::LoadSmallIcon(std::uint32_t id) const { return loadIcon(id, os::SM_CXSMICON); }

bool CTrayApp::PostOpenUrl(const std::wstring& address) {
    if (m_pMainWnd == nullptr || !os::IsWindow(m_pMainWnd->GetSafeHwnd())) return false;
    auto copy = std::make_unique<std::wstring>(address);
    // PostMessage only queues the message, so the string must outlive this call and goes on the
    // heap with its pointer in lParam. If the post fails, the unique_ptr still owns the copy and
    // frees it.
    if (!m_pMainWnd->PostMessage(WM_OPEN_URL, 0, reinterpret_cast<os::LPARAM>(copy.get()))) return false;
    copy.release();  // the frame's handler owns it now
    return true;
}

os::HICON CTrayApp::loadIcon(std::uint32_t id, int sizeMetric) const {
    if (!sharedResources) return nullptr;
    // One metric serves both sides, so the icon is square: a metric of 16 asks for a 16-by-16
    // image.
    const int size = os::GetSystemMetrics(sizeMetric);
    // The id is narrowed to a WORD for MAKEINTRESOURCEW, so only its low 16 bits select the
    // resource.
    return reinterpret_cast<os::HICON>(os::LoadImageW(sharedResources.get(), os::MAKEINTRESOURCEW(static_cast<os::WORD>(id)),
                                                      os::IMAGE_ICON, size, size, os::LR_DEFAULTSIZE));
}

}  // namespace tray
