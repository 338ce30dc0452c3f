/*
 * Defines FrameAlerts handlers for reboot, shutdown, removal and notification events; each one
 * returns without acting.
 */
#include "FrameAlerts.h"

#include <memory>
#include <string>

#include "TrayApp.h"

namespace tray {

void FrameAlerts::OnRebootRequired() {}

void FrameAlerts::OnShutdownDetected() {}

void FrameAlerts::OnRemovalInProgress() {}

void FrameAlerts::OnRebootStillNeeded() {}

void FrameAlerts::OnNotification() {}

}  // namespace tray
