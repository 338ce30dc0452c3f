/*
 * Loads the product's icons from the shared resource library, sized by the system metric chosen.
 */
#include "TrayApp.h"

#include "os/WindowResources.h"

namespace tray {

os::HICON CTrayApp::LoadLargeIcon(std::uint32_t id) const { return loadIcon(id, os::SM_CXICON); }

os::HICON CTrayApp::LoadSmallIcon(std::uint32_t id) const { return loadIcon(id, os::SM_CXSMICON); }

// The metric's width is used for both sides. Without the library loaded, nothing is attempted and
// null is returned.
os::HICON CTrayApp::loadIcon(std::uint32_t id, int sizeMetric) const {
    if (!sharedResources) return nullptr;
    const int size = os::GetSystemMetrics(sizeMetric);
    return reinterpret_cast<os::HICON>(os::LoadImageW(sharedResources.get(), os::MAKEINTRESOURCEW(static_cast<os::WORD>(id)),
                                                      os::IMAGE_ICON, size, size, os::LR_DEFAULTSIZE));
}

}  // namespace tray
