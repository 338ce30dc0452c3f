/*
 * Defines the FrameAlerts trusted, support and URL handlers. OnOpenUrl only frees the heap string
 * passed in its parameter.
 */
#include "FrameAlerts.h"

#include <memory>
#include <string>

#include "TrayApp.h"

namespace tray {

void FrameAlerts::OnTrustedChanged() {}

void FrameAlerts::OnSubmitForSupport() {}

void FrameAlerts::OnOpenUrl(os::LPARAM address) { delete reinterpret_cast<std::wstring*>(address); }

}  // namespace tray
