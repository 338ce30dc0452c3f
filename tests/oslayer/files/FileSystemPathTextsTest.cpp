/*
 * Checks how the os layer builds and reads path texts: joining two paths with PathAppendW,
 * completing relative paths with GetFullPathNameW, and reporting the running program's own path
 * with GetModuleFileNameW. The full-path tests share a fixture whose machine has a current
 * directory of "C:\Program Files". The module-name test starts a child copy of this program
 * through a link placed inside the machine folder, and the child writes back the path it sees.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/ChildReport.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"

namespace {

// Copies the path into a zeroed MAX_PATH buffer so it ends with a terminator, appends in place,
// and returns the text up to the first null. When an append is refused, the returned text shows
// whether the buffer was left as it was.
std::wstring appended(const std::wstring& path, const wchar_t* more, bool expectSuccess = true) {
    wchar_t buffer[os::MAX_PATH] = {};
    std::copy(path.begin(), path.end(), buffer);
    EXPECT_EQ(os::PathAppendW(buffer, more) != os::FALSE, expectSuccess) << path << L" + " << more;
    return buffer;
}

TEST(FileSystemPathAppend, JoinsWithExactlyOneSeparator) {
    // Each case fixes one joining rule: a separator on either side is used once; an empty side
    // adds nothing; "..\" and ".\" are folded into the result, so "C:\a\b" + "..\c" drops "b"; and
    // a second path with its own drive replaces the first.
    struct Case {
        const wchar_t* path;
        const wchar_t* more;
        const wchar_t* joined;
    } cases[] = {
        {L"SOFTWARE", L"KWZ", L"SOFTWARE\\KWZ"},
        {L"SOFTWARE\\", L"\\KWZ TPN", L"SOFTWARE\\KWZ TPN"},
        {L"C:\\", L"Windows", L"C:\\Windows"},
        {L"", L"TPN", L"TPN"},
        {L"SOFTWARE", L"", L"SOFTWARE"},
        {L"C:\\a\\b", L"..\\c", L"C:\\a\\c"},
        {L"C:\\a", L".\\c", L"C:\\a\\c"},
        {L"C:\\a", L"D:\\b", L"D:\\b"},
    };
    for (const Case& c : cases) EXPECT_EQ(appended(c.path, c.more), c.joined);
}

TEST(FileSystemPathAppend, RefusesAResultThatDoesNotFitMaxPath) {
    std::wstring base(250, L'a');
    // 250 characters + one separator + 8 = 259, so the terminator takes the last slot of the
    // MAX_PATH buffer.
    EXPECT_EQ(appended(base, L"12345678"), base + L"\\12345678");  // 259 characters fit
    EXPECT_EQ(appended(base, L"123456789", false), base);           // 260 do not; the path stays
}

class FileSystemFullPath : public ::testing::Test {
protected:
    // The folder must exist before the current directory can move into it. Relative cases then
    // resolve against "C:\Program Files".
    void SetUp() override {
        machine.createFolder("drive_c/Program Files/KWZ");
        ASSERT_TRUE(os::SetCurrentDirectoryW(L"C:\\Program Files"));
    }
    testsupport::TemporaryMachine machine;
};

TEST_F(FileSystemFullPath, CompletesFromTheCurrentDirectory) {
    struct Case {
        const wchar_t* path;
        const wchar_t* full;
        const wchar_t* filePart;  // null: none
    } cases[] = {
        {L"KWZ\\setup.exe", L"C:\\Program Files\\KWZ\\setup.exe", L"setup.exe"},
        {L"..\\x.sys", L"C:\\x.sys", L"x.sys"},
        {L"KWZ\\", L"C:\\Program Files\\KWZ\\", nullptr},
        {L"D:\\a\\.\\b", L"D:\\a\\b", L"b"},
        {L"\\\\?\\C:\\a\\..", L"\\\\?\\C:\\a\\..", L".."},
    };
    for (const Case& c : cases) {
        wchar_t buffer[os::MAX_PATH];
        // Pointing filePart at the buffer first means a case that expects null proves the call
        // wrote null and did not just leave the pointer alone.
        os::LPWSTR filePart = buffer;
        os::DWORD n = os::GetFullPathNameW(c.path, os::MAX_PATH, buffer, &filePart);
        // The return value is used as the length, so it must count the characters written without
        // the terminator.
        EXPECT_EQ(std::wstring(buffer, n), c.full) << c.path;
        if (c.filePart)
            EXPECT_STREQ(filePart, c.filePart) << c.path;
        else
            EXPECT_EQ(filePart, nullptr) << c.path;
    }
    wchar_t small[4];
    // When the buffer is too small, the call returns the size needed including the terminator, not
    // the length written.
    EXPECT_EQ(os::GetFullPathNameW(L"KWZ", 4, small, nullptr), 21u);  // "C:\Program Files\KWZ" and its terminator
}

// Runs in the child process. arguments.at(0) is the report file, and exit code 0 means both the
// name was read and the report was written.
KWZ_CHILD_MAIN(ReportModuleFileName) {
    wchar_t buffer[os::MAX_PATH];
    os::DWORD n = os::GetModuleFileNameW(nullptr, buffer, os::MAX_PATH);
    const std::string path = os::wideToUtf8(std::wstring(buffer, n));
    const bool written = testsupport::writeChildReport(arguments.at(0), {{"path", path}});
    return n > 0 && written ? 0 : 1;
}

// The program's path is the one it was started by: this test program started through a link in a
// folder of the machine sees itself there, by its Windows path.
TEST(FileSystemModuleFileName, IsThePathTheProgramWasStartedBy) {
    testsupport::TestMachine machine;
    machine.createFolder("drive_c/Program Files/KWZ TPN/bin");
    std::string program = machine.hostPath("drive_c/Program Files/KWZ TPN/bin/Probe");
    std::string report = machine.hostPath("report.txt");
    std::vector<std::string> command = testsupport::childCommand("ReportModuleFileName", {report});
    // The child is started through a link at a machine path rather than through the real test
    // binary, so the expected answer is the link's Windows path and not the target's.
    std::filesystem::create_symlink(command.front(), program);
    command.front() = program;
    ASSERT_EQ(machine.run(command), 0);
    EXPECT_EQ(os::utf8ToWide(testsupport::readChildReport(report)["path"]), L"C:\\Program Files\\KWZ TPN\\bin\\Probe");
}

TEST(FileSystemModuleFileName, TooSmallABufferGetsTheCutNameAnd122) {
    // Four times MAX_PATH gives room for the whole name, so the cut copy below can be compared
    // with its first three characters.
    wchar_t full[os::MAX_PATH * 4];
    os::DWORD length = os::GetModuleFileNameW(nullptr, full, os::MAX_PATH * 4);
    ASSERT_GT(length, 4u);
    wchar_t small[4];
    // Clearing the error first makes sure the insufficient-buffer code comes from this call.
    os::SetLastError(0);
    // A four-slot buffer gets three characters plus a terminator, yet the call returns 4, the
    // buffer size, and not the full length.
    EXPECT_EQ(os::GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), std::wstring(full, 3));
    // The test expects this address to name no module, so the call returns 0 and reports an
    // invalid parameter.
    EXPECT_EQ(os::GetModuleFileNameW(reinterpret_cast<os::HMODULE>(0x1000), full, os::MAX_PATH), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

}  // namespace
