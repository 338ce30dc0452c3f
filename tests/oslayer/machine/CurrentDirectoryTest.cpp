/*
 * Tests SetCurrentDirectoryW and GetCurrentDirectoryW on a temporary machine whose C: drive is a
 * host folder. Windows paths are matched without regard to case and are given back with the
 * folders' own spelling. The host process's working directory moves with them. Host directories
 * outside the machine appear on drive Z:. A failed change keeps the current directory and sets a
 * Win32 error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "os/Errors.h"
#include "os/System.h"
#include "support/TemporaryMachine.h"

namespace {

class CurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFolder("drive_c/Program Files/KWZ/TPN");
        machine.createFile("drive_c/file.txt");
    }
    std::wstring current() {
        wchar_t buffer[512];
        os::DWORD n = os::GetCurrentDirectoryW(512, buffer);
        // n is taken as the length without terminator, which holds only while the path fits in 512
        // characters.
        return std::wstring(buffer, n);
    }
    testsupport::TemporaryMachine machine;
};

TEST_F(CurrentDirectory, SetAndGetInWindowsForm) {
    ASSERT_TRUE(os::SetCurrentDirectoryW(L"c:\\program files\\kwz"));
    EXPECT_EQ(current(), L"C:\\Program Files\\KWZ");
    EXPECT_EQ(std::filesystem::current_path(), machine.hostPath("drive_c/Program Files/KWZ"));
    ASSERT_TRUE(os::SetCurrentDirectoryW(L"TPN"));
    EXPECT_EQ(current(), L"C:\\Program Files\\KWZ\\TPN");
    // A lone backslash means the root of the current drive.
    ASSERT_TRUE(os::SetCurrentDirectoryW(L"\\"));
    EXPECT_EQ(current(), L"C:\\");
}

TEST_F(CurrentDirectory, SizesAsWin32) {
    ASSERT_TRUE(os::SetCurrentDirectoryW(L"C:\\Program Files"));
    wchar_t buffer[16] = {L'#'};
    // "C:\Program Files" is 16 characters, so a 16-slot buffer is one short: 17 comes back and
    // nothing is written.
    EXPECT_EQ(os::GetCurrentDirectoryW(16, buffer), 17u);  // too small: size with the terminator
    EXPECT_EQ(buffer[0], L'#');
    EXPECT_EQ(os::GetCurrentDirectoryW(0, nullptr), 17u);
    wchar_t exact[17];
    EXPECT_EQ(os::GetCurrentDirectoryW(17, exact), 16u);
    EXPECT_EQ(std::wstring(exact), L"C:\\Program Files");
}

TEST_F(CurrentDirectory, OutsideTheMachineIsOnDriveZ) {
    ASSERT_EQ(chdir("/usr"), 0);
    EXPECT_EQ(current(), L"Z:\\usr");
}

TEST_F(CurrentDirectory, FailuresLeaveTheDirectoryAndSetTheError) {
    ASSERT_TRUE(os::SetCurrentDirectoryW(L"C:\\Program Files"));
    struct Case {
        const wchar_t* path;
        os::DWORD error;
    } cases[] = {
        {L"C:\\Missing", os::ERROR_FILE_NOT_FOUND},
        {L"C:\\Missing\\Deeper", os::ERROR_PATH_NOT_FOUND},
        {L"C:\\file.txt", os::ERROR_DIRECTORY},
        {L"\\\\server\\share", os::ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so an error left by an earlier case cannot pass the check.
        os::SetLastError(0);
        EXPECT_FALSE(os::SetCurrentDirectoryW(c.path)) << c.path;
        EXPECT_EQ(os::GetLastError(), c.error) << c.path;
    }
    EXPECT_EQ(current(), L"C:\\Program Files");
}

}  // namespace
