#include "control-center/ControlCenterNavigator.h"

namespace tray {

namespace {
// Only the user-interface thread reads and writes it, as it does the control centre.
ControlCenterNavigator* registeredNavigator = nullptr;
}  // namespace

void registerControlCenterNavigator(ControlCenterNavigator* navigator) { registeredNavigator = navigator; }

void unregisterControlCenterNavigator(ControlCenterNavigator* navigator) {
    if (registeredNavigator == navigator) registeredNavigator = nullptr;
}

ControlCenterNavigator* controlCenterNavigator() { return registeredNavigator; }

}  // namespace tray
