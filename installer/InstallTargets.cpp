/*
 * Fills the table of install targets, indexed by the command line's target number, and sorts a
 * target number into driver or service.
 */
#include "InstallTargets.h"

#include "os/Services.h"

// The row order must match the TARGET_ numbers: filter 1, agent 2, test framework 3, watcher 4,
// shim 5.
const InstallTarget INSTALL_TARGETS[INSTALL_TARGET_COUNT] = {
    {L"TPNDriver", L"TPNDriver", L"TPNFilter", os::SERVICE_DEMAND_START, L"TPN application activity monitor driver."},
    {L"TPNFilter", L"TPNFilter", L"TPNShim", os::SERVICE_DEMAND_START,
     L"TPN application activity monitor filter driver."},
    {L"TPNAgent", L"TPNAgent", L"TPNDriver", os::SERVICE_AUTO_START, L"Provides Cryvora Against Cyber Crime."},
    {L"TestFramework", L"TestFramework", nullptr, os::SERVICE_AUTO_START, L"TPN Test FrameWork Application."},
    {L"TPNWatcher", L"TPNWatcher", nullptr, os::SERVICE_AUTO_START, L"TPN watcher service."},
    {L"TPNShim", L"TPNShim", nullptr, os::SERVICE_DEMAND_START, L"TPN shim loader driver."},
    {L"TPNErHr", L"TPNErHr", nullptr, os::SERVICE_BOOT_START, L"TPNErHr application activity monitor helper driver."},
};

bool isDriverTarget(int target) {
    // Any other number counts as a driver, even one outside the table.
    return target != TARGET_AGENT && target != TARGET_TEST_FRAMEWORK && target != TARGET_WATCHER;
}
