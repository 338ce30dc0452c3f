/*
 * Tests the machine configuration text: a default configuration survives formatting and parsing,
 * the build and service pack follow from WindowsVersion, bad text is refused, and administrators
 * are matched against the parsed list. parseMachineConfig takes the text and a name, here "m",
 * that begins every error message, and it throws std::runtime_error on bad input. isAdministrator
 * reads a parsed configuration and a uid.
 */
#include <gtest/gtest.h>

#include "machine-core/MachineAccounts.h"
#include "machine-core/MachineConfig.h"

namespace {

using os::detail::Architecture;
using os::detail::MachineConfig;
using os::detail::parseMachineConfig;

TEST(MachineConfig, ReadsWhatItWrites) {
    // The build and service pack are never set here; they come from version 6.1 and are checked
    // after the round trip.
    MachineConfig config = os::detail::defaultMachineConfig(6, 1, Architecture::X64);
    config.computerName = L"TEST-PC7";
    config.administrators = {L"alice", L"1001"};
    config.shellFolderQueriesFail = true;
    config.autoStartServices = false;
    config.screenWidth = 1024;
    config.screenHeight = 768;
    config.sessionNotifications = false;
    // Formatting and parsing again must give back each field that was set above.
    MachineConfig read = parseMachineConfig(os::detail::formatMachineConfig(config), "machine.conf");
    EXPECT_EQ(read.majorVersion, 6u);
    EXPECT_EQ(read.minorVersion, 1u);
    EXPECT_EQ(read.buildNumber, 7601u);
    EXPECT_EQ(read.servicePack, 1u);
    EXPECT_TRUE(read.is64Bit());
    EXPECT_EQ(read.computerName, L"TEST-PC7");
    EXPECT_EQ(read.administrators, config.administrators);
    EXPECT_TRUE(read.shellFolderQueriesFail);
    EXPECT_FALSE(read.autoStartServices);
    EXPECT_EQ(read.screenWidth, 1024u);
    EXPECT_EQ(read.screenHeight, 768u);
    EXPECT_FALSE(read.sessionNotifications);
}

TEST(MachineConfig, TakesBuildAndServicePackOfTheVersionsLastRelease) {
    struct Case {
        const char* version;
        os::DWORD build, servicePack;
    } cases[] = {{"5.0", 2195, 4}, {"5.1", 2600, 3}, {"5.2", 3790, 2}, {"6.0", 6002, 2},
                 {"6.1", 7601, 1}, {"6.2", 9200, 0}, {"7.0", 0, 0}};
    for (const Case& c : cases) {
        // The text holds a comment line, a blank line, spaces around the equals sign and a CRLF
        // ending, and all of these are accepted.
        MachineConfig config = parseMachineConfig(
            std::string("# comment\n\nWindowsVersion = ") + c.version + "\r\nArchitecture=x86\n", "m");
        // A version missing from the table, such as 7.0, gets build 0 and service pack 0, not an
        // error.
        EXPECT_EQ(config.buildNumber, c.build) << c.version;
        EXPECT_EQ(config.servicePack, c.servicePack) << c.version;
        // Keys left out get their defaults: not 64-bit, no administrators, shell folder queries
        // that succeed and services started automatically.
        EXPECT_FALSE(config.is64Bit());
        EXPECT_TRUE(config.administrators.empty());
        EXPECT_FALSE(config.shellFolderQueriesFail);
        EXPECT_TRUE(config.autoStartServices);
    }
}

TEST(MachineConfig, RefusesBadFilesNamingTheLine) {
    // Messages take the form name:line: text, but a missing key names no line; a repeated key is
    // reported at its second occurrence.
    const std::pair<std::string, std::string> cases[] = {
        {"WindowsVersion=5.1\n", "m: missing Architecture"},
        {"WindowsVersion=5.1\nArchitecture=arm\n", "m:2: Architecture must be x86 or x64"},
        {"WindowsVersion=xp\nArchitecture=x86\n", "m:1: WindowsVersion must be major.minor, as 5.1"},
        {"WindowsVersion=5.1\nArchitecture=x86\nColour=blue\n", "m:3: unknown key Colour"},
        {"WindowsVersion=5.1\nWindowsVersion=6.1\nArchitecture=x86\n", "m:2: repeated key WindowsVersion"},
        {"WindowsVersion=5.1\nArchitecture=x86\nnonsense\n", "m:3: expected Key=Value"},
        {"WindowsVersion=5.1\nArchitecture=x86\nBuildNumber=-1\n", "m:3: BuildNumber must be a number"},
        {"WindowsVersion=5.1\nArchitecture=x86\nComputerName=a b\n",
         "m:3: ComputerName must be 1 to 15 letters, digits or hyphens"},
        {"WindowsVersion=5.1\nArchitecture=x86\nShellFolderQueriesFail=maybe\n",
         "m:3: ShellFolderQueriesFail must be yes or no"},
        {"WindowsVersion=5.1\nArchitecture=x86\nAutoStartServices=1\n", "m:3: AutoStartServices must be yes or no"},
        {"WindowsVersion=5.1\nArchitecture=x86\nScreen=1280\n",
         "m:3: Screen must be WIDTHxHEIGHT, each at least 200, as 1280x800"},
        {"WindowsVersion=5.1\nArchitecture=x86\nScreen=100x100\n",
         "m:3: Screen must be WIDTHxHEIGHT, each at least 200, as 1280x800"},
        {"WindowsVersion=5.1\nArchitecture=x86\nSessionNotifications=off\n",
         "m:3: SessionNotifications must be yes or no"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parseMachineConfig(text, "m");
            // Reached only if the text was accepted, which counts as a failure.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(MachineConfig, AdministratorsAreNamedByUidOrByNameInAnyCase) {
    // Entries are trimmed of blanks; 1234 is read as a uid and NOBODY is matched to an account
    // name without regard to case.
    MachineConfig config =
        parseMachineConfig("WindowsVersion=5.1\nArchitecture=x86\nAdministrators= 1234 , NOBODY\n", "m");
    // Uid 0 counts as an administrator though the list does not name it.
    EXPECT_TRUE(os::detail::isAdministrator(0, config)) << "the system account";
    EXPECT_TRUE(os::detail::isAdministrator(1234, config));
    EXPECT_TRUE(os::detail::isAdministrator(65534, config)) << "the host calls uid 65534 nobody";
    EXPECT_FALSE(os::detail::isAdministrator(1235, config));
    // Without the Administrators key, uid 65534 is not an administrator.
    EXPECT_FALSE(os::detail::isAdministrator(65534, parseMachineConfig("WindowsVersion=5.1\nArchitecture=x86\n", "m")));
}

}  // namespace
