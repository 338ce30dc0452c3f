/*
 * Defines the FrameAlerts activity-item handler, which returns without acting.
 */
#include "FrameAlerts.h"

#include <memory>
#include <string>

#include "TrayApp.h"

namespace tray {

void FrameAlerts::OnActivityItem() {}

}  // namespace tray
