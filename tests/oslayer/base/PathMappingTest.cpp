/*
 * Tests the conversion between Windows paths and host paths inside a temporary machine, where a
 * drive letter maps to a drive_x folder under the machine root and Z: maps to the host's root. The
 * fixture builds a small tree under drive_c and changes the host working directory to its "Program
 * Files/KWZ", which relative Windows paths then resolve against. fullWindowsPath completes and
 * normalises a Windows path, hostPathFromWindows maps it onto the disk and matches existing
 * components without regard to case, and windowsPathFromHost maps back. A refused path gives an
 * empty result and sets the last error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/Machine.h"
#include "os/Errors.h"
#include "support/TemporaryMachine.h"

namespace {

using os::detail::fullWindowsPath;
using os::detail::hostPathFromWindows;
using os::detail::windowsPathFromHost;

class PathMapping : public ::testing::Test {
protected:
    // Changing into the machine's KWZ folder is what makes "TPN" and "..\\Other" below resolve
    // under C:\\Program Files\\KWZ; the ASSERT stops the test if the chdir fails.
    void SetUp() override {
        machine.createFolder("drive_c/Program Files/KWZ/TPN");
        machine.createFile("drive_c/Program Files/KWZ/TPN/ReadMe.txt");
        machine.createFolder("drive_c/WINDOWS/system32");
        ASSERT_EQ(chdir(machine.hostPath("drive_c/Program Files/KWZ").c_str()), 0);
    }
    testsupport::TemporaryMachine machine;
};

// Dots and doubled or forward separators are folded, ".." never climbs above the drive root, and a
// trailing separator is dropped except on a root. "C:TPN" takes C's current directory, "D:dir"
// lands at D's root, and a "\\\\?\\" path only loses its prefix, so "c." keeps its dot.
TEST_F(PathMapping, FullPathCompletesAndNormalises) {
    struct Case {
        const wchar_t* path;
        const wchar_t* full;
    } cases[] = {
        {L"C:\\Windows\\.\\System32\\..\\Fonts\\", L"C:\\Windows\\Fonts"},
        {L"c:/windows//system32", L"c:\\windows\\system32"},
        {L"C:\\..\\..\\x", L"C:\\x"},
        {L"C:\\", L"C:\\"},
        {L"D:", L"D:\\"},
        {L"TPN\\ReadMe.txt", L"C:\\Program Files\\KWZ\\TPN\\ReadMe.txt"},
        {L"..\\Other", L"C:\\Program Files\\Other"},
        {L"\\Temp", L"C:\\Temp"},
        {L"C:TPN", L"C:\\Program Files\\KWZ\\TPN"},
        {L"D:dir", L"D:\\dir"},
        {L"\\\\?\\C:\\a b\\c.", L"C:\\a b\\c."},
    };
    for (const Case& c : cases) EXPECT_EQ(fullWindowsPath(c.path), c.full) << std::wstring(c.path);
}

// Network, device and "\\\\?\\UNC" paths give ERROR_BAD_NETPATH. A "\\\\?\\" path must already be
// absolute and normal, with no ".." and no forward slash. An embedded NUL is an invalid name, and
// the empty path is not found.
TEST_F(PathMapping, RefusedPathsSetTheirError) {
    struct Case {
        std::wstring path;
        os::DWORD error;
    } cases[] = {
        {L"\\\\server\\share\\file", os::ERROR_BAD_NETPATH},
        {L"//server/share", os::ERROR_BAD_NETPATH},
        {L"\\\\.\\pipe\\name", os::ERROR_BAD_NETPATH},
        {L"\\\\?\\UNC\\server\\share", os::ERROR_BAD_NETPATH},
        {L"\\\\?\\C:\\a\\..\\b", os::ERROR_INVALID_NAME},
        {L"\\\\?\\C:\\a/b", os::ERROR_INVALID_NAME},
        {L"\\\\?\\relative", os::ERROR_INVALID_NAME},
        {std::wstring(L"C:\\a\0b", 6), os::ERROR_INVALID_NAME},
        {L"", os::ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Clearing the error first proves that each refusal sets it, rather than leaving an older
        // value in place.
        os::SetLastError(0);
        EXPECT_EQ(fullWindowsPath(c.path), L"") << c.path;
        EXPECT_EQ(hostPathFromWindows(c.path), "") << c.path;
        EXPECT_EQ(os::GetLastError(), c.error) << c.path;
    }
}

// Drive letters match in either case, so d: maps into drive_d; Z: maps straight onto the host root
// without any check against the disk, as "no such folder" shows.
TEST_F(PathMapping, DrivesMapToMachineFoldersAndZToTheHostRoot) {
    EXPECT_EQ(hostPathFromWindows(L"C:\\"), machine.hostPath("drive_c"));
    EXPECT_EQ(hostPathFromWindows(L"d:\\Data\\x.txt"), machine.hostPath("drive_d/Data/x.txt"));
    EXPECT_EQ(hostPathFromWindows(L"Z:\\"), "/");
    EXPECT_EQ(hostPathFromWindows(L"Z:\\tmp"), "/tmp");
    EXPECT_EQ(hostPathFromWindows(L"Z:\\no such folder\\Name"), "/no such folder/Name");
}

// Each existing component takes its case from the disk; from the first missing component on ("New
// Folder"), the caller's spelling is kept. Forward slashes and relative paths are handled the same
// way.
TEST_F(PathMapping, ExistingComponentsTakeTheirCaseOnDiskMissingOnesKeepTheCallers) {
    EXPECT_EQ(hostPathFromWindows(L"C:\\PROGRAM FILES\\kwz\\tpn\\README.TXT"),
              machine.hostPath("drive_c/Program Files/KWZ/TPN/ReadMe.txt"));
    EXPECT_EQ(hostPathFromWindows(L"\\\\?\\C:\\WINDOWS\\SYSTEM32\\New Folder\\Log.TXT"),
              machine.hostPath("drive_c/WINDOWS/system32/New Folder/Log.TXT"));
    EXPECT_EQ(hostPathFromWindows(L"tpn/readme.txt"), machine.hostPath("drive_c/Program Files/KWZ/TPN/ReadMe.txt"));
}

// Three names differ only in case. An exact match wins ("log.txt"); "Log.Txt" has no exact match
// and takes "LOG.TXT", the first in byte order, since upper-case letters sort before lower-case.
TEST_F(PathMapping, ExactNameWinsOverOtherCaseAndOtherwiseTheFirstInByteOrder) {
    machine.createFile("drive_c/dup/Log.txt");
    machine.createFile("drive_c/dup/LOG.TXT");
    machine.createFile("drive_c/dup/log.txt");
    EXPECT_EQ(hostPathFromWindows(L"C:\\dup\\log.txt"), machine.hostPath("drive_c/dup/log.txt"));
    EXPECT_EQ(hostPathFromWindows(L"C:\\dup\\Log.Txt"), machine.hostPath("drive_c/dup/LOG.TXT"));
}

// The UTF-8 folder name matches an upper-case É, so case folding covers more than ASCII.
TEST_F(PathMapping, NonAsciiNamesMatchWithoutRegardToCase) {
    machine.createFolder("drive_c/Donn\xC3\xA9" "es");  // "Données"
    EXPECT_EQ(hostPathFromWindows(L"C:\\DONN\x00c9" L"ES\\f"), machine.hostPath("drive_c/Donn\xC3\xA9" "es/f"));
}

// Host paths are normalised before mapping (x/../y/ becomes E:\\y). A path inside the machine but
// outside any drive folder, such as registry.db, falls under Z: with its full host path, as does
// any other host path.
TEST_F(PathMapping, HostPathsBelowADriveFolderGetThatDrive) {
    EXPECT_EQ(windowsPathFromHost(machine.hostPath("drive_c")), L"C:\\");
    EXPECT_EQ(windowsPathFromHost(machine.hostPath("drive_c/Program Files/KWZ")), L"C:\\Program Files\\KWZ");
    EXPECT_EQ(windowsPathFromHost(machine.hostPath("drive_e/x/../y/")), L"E:\\y");
    std::wstring machineInZ = L"Z:";
    // Builds the Z: form of the machine root one component at a time, from its path without the
    // leading slash.
    for (const auto& part : std::filesystem::path(machine.root()).relative_path()) machineInZ += L"\\" + part.wstring();
    EXPECT_EQ(windowsPathFromHost(machine.hostPath("registry.db")), machineInZ + L"\\registry.db");
    EXPECT_EQ(windowsPathFromHost("/usr/bin"), L"Z:\\usr\\bin");
    EXPECT_EQ(windowsPathFromHost("/"), L"Z:\\");
    EXPECT_EQ(windowsPathFromHost("TPN"), L"C:\\Program Files\\KWZ\\TPN");  // from the working directory
}

// With OSLAYER_ROOT naming a symlink to the machine, both the link's paths and the resolved paths
// are recognised, and mapping back to the host uses the link's spelling.
TEST_F(PathMapping, ResolvedFormOfTheMachineFolderIsRecognised) {
    std::string link = machine.hostPath("link-to-machine");
    std::filesystem::create_directory_symlink(machine.root(), link);
    setenv("OSLAYER_ROOT", link.c_str(), 1);
    EXPECT_EQ(windowsPathFromHost(machine.hostPath("drive_c/WINDOWS")), L"C:\\WINDOWS");
    EXPECT_EQ(windowsPathFromHost(link + "/drive_c/WINDOWS"), L"C:\\WINDOWS");
    EXPECT_EQ(hostPathFromWindows(L"C:\\windows"), link + "/drive_c/WINDOWS");
}

// Paths already in their on-disk case come back unchanged after a round trip.
TEST_F(PathMapping, RoundTripFromWindowsToHostAndBack) {
    for (const wchar_t* path : {L"C:\\Program Files\\KWZ\\TPN\\ReadMe.txt", L"C:\\WINDOWS\\system32", L"Z:\\etc"})
        EXPECT_EQ(windowsPathFromHost(hostPathFromWindows(path)), path);
}

// With OSLAYER_ROOT unset, any drive but Z: fails with ERROR_PATH_NOT_FOUND, Z: paths still map
// both ways, and asking for the machine root throws.
TEST(PathMappingOutsideAMachine, OnlyDriveZIsMapped) {
    // The value is copied before unsetenv, which may invalidate the pointer getenv returned.
    std::string previous = std::getenv("OSLAYER_ROOT") ? std::getenv("OSLAYER_ROOT") : "";
    unsetenv("OSLAYER_ROOT");
    os::SetLastError(0);
    EXPECT_EQ(hostPathFromWindows(L"C:\\Windows"), "");
    EXPECT_EQ(os::GetLastError(), os::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(hostPathFromWindows(L"Z:\\usr"), "/usr");
    EXPECT_EQ(windowsPathFromHost("/usr/bin"), L"Z:\\usr\\bin");
    EXPECT_THROW(os::detail::machineRoot(), std::runtime_error);
    if (!previous.empty()) setenv("OSLAYER_ROOT", previous.c_str(), 1);
}

}  // namespace
