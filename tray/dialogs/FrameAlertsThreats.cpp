/*
 * Defines the FrameAlerts malware detected and removed handlers, which return without acting.
 */
#include "FrameAlerts.h"

#include <memory>
#include <string>

#include "TrayApp.h"

namespace tray {

void FrameAlerts::OnMalwareDetected() {}

void FrameAlerts::OnMalwareRemoved() {}

}  // namespace tray
