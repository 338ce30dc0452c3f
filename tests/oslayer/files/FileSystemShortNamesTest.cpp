/*
 * Tests the numbered 8.3 short names that GetShortPathNameW hands out and that GetLongPathNameW
 * maps back. The shortPath and longPath helpers turn a failure into a "<failed code>" text so a
 * mismatch shows the error. The tests expect numbers to follow the order in which names appear,
 * not their sort order, and to stay fixed once given. They also expect other processes on the same
 * machine to see the same numbers, and a number to pass to a new name once the old one is gone.
 * Other checks cover which parts of a path keep the form they were given, the error codes, buffer
 * sizing, and searches matching short names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/ChildReport.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"

namespace {

std::wstring shortPath(const wchar_t* path) {
    wchar_t buffer[os::MAX_PATH];
    os::DWORD n = os::GetShortPathNameW(path, buffer, os::MAX_PATH);
    // A return of 0 is a failure. A return of MAX_PATH or more is the size the buffer would need,
    // so either one yields the failure text.
    return n == 0 || n >= os::MAX_PATH ? L"<failed " + std::to_wstring(os::GetLastError()) + L">" : std::wstring(buffer, n);
}

std::wstring longPath(const wchar_t* path) {
    wchar_t buffer[os::MAX_PATH];
    os::DWORD n = os::GetLongPathNameW(path, buffer, os::MAX_PATH);
    return n == 0 || n >= os::MAX_PATH ? L"<failed " + std::to_wstring(os::GetLastError()) + L">" : std::wstring(buffer, n);
}

class FileSystemShortNames : public ::testing::Test {
protected:
    void SetUp() override {
        // "Program Files" is made first, by way of its subfolder, and the tests expect it as
        // PROGRA~1, with "Program Files (x86)" as PROGRA~2.
        machine.createFolder("drive_c/Program Files/KWZ TPN");
        machine.createFolder("drive_c/Program Files (x86)/Common Files");
        machine.createFolder("drive_c/Documents and Settings/All Users/Application Data");
        machine.createFile("drive_c/Program Files/KWZ TPN/ReadMe.txt");
        machine.createFile("drive_c/Program Files/KWZ TPN/setup.log.old");
        machine.createFile("drive_c/Program Files/KWZ TPN/+weird name;.text");
    }
    testsupport::TemporaryMachine machine;
};

TEST_F(FileSystemShortNames, NamesAreNumberedAsWindowsNumbersThem) {
    EXPECT_EQ(shortPath(L"C:\\Program Files"), L"C:\\PROGRA~1");
    EXPECT_EQ(shortPath(L"C:\\Program Files (x86)\\Common Files"), L"C:\\PROGRA~2\\COMMON~1");
    EXPECT_EQ(shortPath(L"C:\\Documents and Settings\\All Users\\Application Data"), L"C:\\DOCUME~1\\ALLUSE~1\\APPLIC~1");
    // Inner dots are dropped and the base is cut to six characters before "~1": "setup.log"
    // becomes "SETUPL", and the last extension is cut to three, "OLD".
    EXPECT_EQ(shortPath(L"C:\\Program Files\\KWZ TPN\\setup.log.old"), L"C:\\PROGRA~1\\KWZTPN~1\\SETUPL~1.OLD");
    // "+" is not allowed in a short name and comes out as "_". The space goes, and the extension
    // "text" is cut to "TEX".
    EXPECT_EQ(shortPath(L"C:\\Program Files\\KWZ TPN\\+weird name;.text"), L"C:\\PROGRA~1\\KWZTPN~1\\_WEIRD~1.TEX");
}

TEST_F(FileSystemShortNames, ValidShortNamesStayAsGiven) {
    // "readme.txt" is already a valid 8.3 name, so it keeps its lower case, while the long folder
    // names are replaced and the drive letter keeps its given case.
    EXPECT_EQ(shortPath(L"c:\\program files\\kwz tpn\\readme.txt"), L"c:\\PROGRA~1\\KWZTPN~1\\readme.txt");
}

TEST_F(FileSystemShortNames, ShortNamesExpandToTheNamesOnDiskAndOtherComponentsStayAsGiven) {
    EXPECT_EQ(longPath(L"C:\\PROGRA~2\\COMMON~1"), L"C:\\Program Files (x86)\\Common Files");
    // Only short components are expanded. "kwz tpn" and "README.TXT" are long-form components
    // already, so they stay exactly as typed.
    EXPECT_EQ(longPath(L"C:\\PROGRA~1\\kwz tpn\\README.TXT"), L"C:\\Program Files\\kwz tpn\\README.TXT");
    EXPECT_EQ(longPath(L"c:\\progra~1\\kwztpn~1\\setupl~1.old"), L"c:\\Program Files\\KWZ TPN\\setup.log.old");
}

TEST_F(FileSystemShortNames, RoundTripKeepsTheFormOfThePath) {
    std::wstring shortForm = shortPath(L"\\\\?\\C:\\Program Files\\KWZ TPN\\");
    EXPECT_EQ(shortForm, L"\\\\?\\C:\\PROGRA~1\\KWZTPN~1\\");
    EXPECT_EQ(longPath(shortForm.c_str()), L"\\\\?\\C:\\Program Files\\KWZ TPN\\");
    ASSERT_TRUE(os::SetCurrentDirectoryW(L"C:\\Program Files"));
    // A relative path keeps its forward slashes and its ".." components, and only the names
    // change.
    EXPECT_EQ(shortPath(L"KWZ TPN/../KWZ TPN"), L"KWZTPN~1/../KWZTPN~1");
    EXPECT_EQ(longPath(L"KWZTPN~1"), L"KWZ TPN");
    EXPECT_EQ(longPath(L"C:\\"), L"C:\\");
}

TEST_F(FileSystemShortNames, EveryFileFunctionAcceptsShortNames) {
    shortPath(L"C:\\Program Files\\KWZ TPN");  // numbers the names of both folders
    // A short name in any folder component is enough for the attribute lookup to find the file.
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\PROGRA~1\\KWZTPN~1\\ReadMe.txt"), os::FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(FileSystemShortNames, NumbersAreKeptWhenNamesThatSortEarlierAppearLater) {
    machine.createFolder("drive_c/new/Program Files (x86)");
    // "Program Files (x86)" appears first in this folder, so it takes ~1 even though "Program
    // Files" sorts before it.
    EXPECT_EQ(shortPath(L"C:\\new\\Program Files (x86)"), L"C:\\new\\PROGRA~1");
    machine.createFolder("drive_c/new/Program Files");
    EXPECT_EQ(shortPath(L"C:\\new\\Program Files"), L"C:\\new\\PROGRA~2");
    // The earlier number is kept after the name that sorts first has appeared.
    EXPECT_EQ(shortPath(L"C:\\new\\Program Files (x86)"), L"C:\\new\\PROGRA~1");
}

KWZ_CHILD_MAIN(ReportShortPath) {
    // Runs in a child process: arguments.at(0) is the Windows path to shorten and arguments.at(1)
    // is the report file.
    const std::string path = os::wideToUtf8(shortPath(os::utf8ToWide(arguments.at(0)).c_str()));
    return testsupport::writeChildReport(arguments.at(1), {{"path", path}}) ? 0 : 1;
}

TEST(FileSystemShortNamesOfTheMachine, AnotherProcessSeesTheSameShortNames) {
    testsupport::TestMachine machine;
    machine.createFolder("drive_c/shared/Long Folder Name B");
    std::string report = machine.hostPath("report.txt");
    // The child gives out the first number, and this process must then see that same number.
    ASSERT_EQ(machine.runChild("ReportShortPath", {"C:\\shared\\Long Folder Name B", report}), 0);
    EXPECT_EQ(testsupport::readChildReport(report)["path"], "C:\\shared\\LONGFO~1");
    machine.createFolder("drive_c/shared/Long Folder Name A");  // sorts first, but comes second
    EXPECT_EQ(shortPath(L"C:\\shared\\Long Folder Name B"), L"C:\\shared\\LONGFO~1");
    EXPECT_EQ(shortPath(L"C:\\shared\\Long Folder Name A"), L"C:\\shared\\LONGFO~2");
}

TEST_F(FileSystemShortNames, ANameThatIsGoneGivesItsShortNameFree) {
    machine.createFolder("drive_c/reuse/First Long Name");
    EXPECT_EQ(shortPath(L"C:\\reuse\\First Long Name"), L"C:\\reuse\\FIRSTL~1");
    // The folder is renamed on the host side, so only its name on disk changes.
    std::filesystem::rename(machine.hostPath("drive_c/reuse/First Long Name"), machine.hostPath("drive_c/reuse/FirstL Other"));
    // The new name shares the six-character stem, and with the old name gone it takes the freed
    // ~1.
    EXPECT_EQ(shortPath(L"C:\\reuse\\FirstL Other"), L"C:\\reuse\\FIRSTL~1");
    EXPECT_EQ(longPath(L"C:\\reuse\\FIRSTL~1"), L"C:\\reuse\\FirstL Other");
}

TEST_F(FileSystemShortNames, MissingComponentsAndSmallBuffers) {
    struct Case {
        const wchar_t* path;
        os::DWORD error;
    } cases[] = {
        {L"C:\\PROGRA~1\\Missing.txt", os::ERROR_FILE_NOT_FOUND},
        {L"C:\\PROGRA~7\\ReadMe.txt", os::ERROR_PATH_NOT_FOUND},
        {L"C:\\Program Files\\KWZ TPN\\ReadMe.txt\\x", os::ERROR_PATH_NOT_FOUND},
        {L"\\\\server\\share", os::ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        wchar_t buffer[os::MAX_PATH];
        os::SetLastError(0);
        EXPECT_EQ(os::GetLongPathNameW(c.path, buffer, os::MAX_PATH), 0u) << c.path;
        EXPECT_EQ(os::GetLastError(), c.error) << c.path;
        os::SetLastError(0);
        EXPECT_EQ(os::GetShortPathNameW(c.path, buffer, os::MAX_PATH), 0u) << c.path;
        EXPECT_EQ(os::GetLastError(), c.error) << c.path;
    }
    // The "#" marker shows that a too-small buffer is not written to.
    wchar_t small[8] = L"#";
    // "C:\Program Files" is 16 characters, and the returned 17 adds the terminator.
    EXPECT_EQ(os::GetLongPathNameW(L"C:\\PROGRA~1", small, 8), 17u);  // "C:\Program Files" and its terminator
    EXPECT_EQ(small[0], L'#');
    // With no buffer, the call still returns the size needed: "C:\PROGRA~1" is 11 characters plus
    // the terminator.
    EXPECT_EQ(os::GetShortPathNameW(L"C:\\Program Files", nullptr, 0), 12u);
}

TEST_F(FileSystemShortNames, SearchesReportAndMatchShortNames) {
    os::WIN32_FIND_DATAW data;
    // A search by short name reports the long name in cFileName and the short one as the
    // alternate.
    os::HANDLE search = os::FindFirstFileW(L"C:\\PROGRA~2", &data);
    ASSERT_NE(search, os::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"Program Files (x86)");
    EXPECT_STREQ(data.cAlternateFileName, L"PROGRA~2");
    os::FindClose(search);
    search = os::FindFirstFileW(L"C:\\Program Files\\KWZ TPN\\readme.*", &data);
    ASSERT_NE(search, os::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"ReadMe.txt");
    // A name that is already valid 8.3 gets an empty alternate name.
    EXPECT_STREQ(data.cAlternateFileName, L"");
    os::FindClose(search);
}

TEST(FileSystemShortNamesOutsideAMachine, NamesHaveNoShortNames) {
    // The temporary machine only supplies a host folder here. The path is then taken through Z:
    // with OSLAYER_ROOT unset.
    testsupport::TemporaryMachine machine;  // a host folder to look at, reached through drive Z:
    machine.createFolder("Long Folder Name");
    std::wstring folder = L"Z:" + std::filesystem::path(machine.hostPath("Long Folder Name")).wstring();
    // The host path uses "/" separators, which become "\" so the expected text matches a
    // Windows-style path.
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    unsetenv("OSLAYER_ROOT");
    // Outside a machine no numbered names exist, so the path comes back unchanged.
    EXPECT_EQ(shortPath(folder.c_str()), folder);
}

}  // namespace
