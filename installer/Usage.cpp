/*
 * Writes the installer's command-line help to standard output: the two command forms, the list of
 * targets built from INSTALL_TARGETS, and the rules for the name prefix and the parameters.
 */
#include "Usage.h"

#include "InstallTargets.h"
#include "os/ConsoleOutput.h"

void printUsage() {
    os::wprintf(L"\r\nUsage Examples:\r\n");
    os::wprintf(L"1.Installer <install|upgrade> <path to service binary> <target> <0-no start| 1-start> <NamePrefix> "
                L"[Parameters]\r\n");
    os::wprintf(L"2.Installer <uninstall|start|stop> <target> <NamePrefix>\r\n");
    os::wprintf(L"Where:\r\n");
    os::wprintf(L" Target:");
    // Each target is printed as its index followed by its service suffix, so the list always
    // matches the table's INSTALL_TARGET_COUNT entries.
    for (std::size_t target = 0; target < INSTALL_TARGET_COUNT; ++target)
        os::wprintf(L" %d-%s", static_cast<int>(target), INSTALL_TARGETS[target].serviceSuffix);
    os::wprintf(L" (32 bit OS's only)\r\n");
    os::wprintf(L" A dependency on target service will be added automatically. To change this you must modify the "
                L"code.\n");
    os::wprintf(L"  Driver services do not require a parameter. But the agent service does. Which is the full name of "
                L"the\n");
    os::wprintf(L"  Agent service. The agent service name always follows the form prefix+TPNAgent.\n");
    os::wprintf(L"   Ex: installer.exe install KWZTPNAGENT.EXE 2 0 KWZ TPNAgent.\n");
    os::wprintf(L" To start target 3, DO: Installer start 3 <NamePrefix> <unit test>\n");
    // The limit is printed from MAX_PREFIX_LENGTH, so the text follows any change to that
    // constant.
    os::wprintf(L" NamePrefix: Prefix to the target string. Must be less than %d characters.\r\n", static_cast<int>(MAX_PREFIX_LENGTH));
    os::wprintf(L" Parameters: if supplied must be one string, surrounded by \"\".\r\n");
}
