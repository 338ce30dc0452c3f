// GetVersionExW tells the version machine.conf gives, with the build and service pack of that
// version's last release unless the configuration names others.
#include <gtest/gtest.h>

#include <string>

#include "os/Errors.h"
#include "os/SystemInfo.h"
#include "support/TestMachine.h"

namespace {

using testsupport::MachineKind;
using testsupport::TestMachine;

TEST(VersionOfWindows, IsTheOneTheMachineIsConfiguredWith) {
    // Each case pairs a machine kind with the major, minor and build numbers and the service pack
    // string GetVersionExW must report. The two kinds built from a version string alone expect
    // that version's last release.
    struct Case {
        MachineKind kind;
        os::DWORD major, minor, build;
        const wchar_t* servicePack;
    } cases[] = {
        {TestMachine::windowsXp(), 5, 1, 2600, L"Service Pack 3"},
        {TestMachine::windows7x64(), 6, 1, 7601, L"Service Pack 1"},
        {MachineKind{"5.2", "x86", {}, false}, 5, 2, 3790, L"Service Pack 2"},
        {MachineKind{"6.2", "x64", {}, false}, 6, 2, 9200, L""},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.kind.windowsVersion);
        TestMachine machine(expected.kind);
        // The size field must be set before the call, and the record starts zeroed so that any
        // field the call leaves alone compares as zero.
        os::OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(os::GetVersionExW(&info));
        EXPECT_EQ(info.dwMajorVersion, expected.major);
        EXPECT_EQ(info.dwMinorVersion, expected.minor);
        EXPECT_EQ(info.dwBuildNumber, expected.build);
        EXPECT_EQ(info.dwPlatformId, os::VER_PLATFORM_WIN32_NT);
        EXPECT_STREQ(info.szCSDVersion, expected.servicePack);
    }
}

TEST(VersionOfWindows, OnlyTheBasicRecordIsFilled) {
    TestMachine machine;
    os::OSVERSIONINFOW info{};
    // A size four bytes short of the basic record is refused as too small. A size 20 bytes larger,
    // taken as the extended record, is refused as unsupported and leaves the record unfilled, so
    // the major version stays 0.
    info.dwOSVersionInfoSize = sizeof info - 4;
    EXPECT_FALSE(os::GetVersionExW(&info));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    info.dwOSVersionInfoSize = sizeof info + 20;  // the extended record
    EXPECT_FALSE(os::GetVersionExW(&info));
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(info.dwMajorVersion, 0u);
}

}  // namespace
