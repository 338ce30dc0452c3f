/*
 * Defines the FrameAlerts control-centre handlers. OnHelp passes to the application's ShowHelp,
 * and the others return without acting.
 */
#include "FrameAlerts.h"

#include <memory>
#include <string>

#include "TrayApp.h"

namespace tray {

void FrameAlerts::OpenControlCenter() {}

void FrameAlerts::OnRefreshPage(os::LPARAM) {}

void FrameAlerts::OnConfigVersionChanged() {}

void FrameAlerts::OnRequestShownList(os::LPARAM) {}

void FrameAlerts::OnStopAgent() {}

void FrameAlerts::OnHelp() { app_.ShowHelp(); }

}  // namespace tray
