#include <gtest/gtest.h>

#include <sys/stat.h>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "support/TemporaryMachine.h"

namespace {

class FileSystemAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFile("drive_c/Program Files/KWZ/TPN/ReadMe.txt", "text");
        machine.createFile("drive_c/locked.txt");
        // Taking write permission away on the host is what makes the file read as
        // FILE_ATTRIBUTE_READONLY. A failed chmod stops the test before its body runs.
        ASSERT_EQ(chmod(machine.hostPath("drive_c/locked.txt").c_str(), 0444), 0);
    }
    testsupport::TemporaryMachine machine;
};

TEST_F(FileSystemAttributes, FilesFoldersAndReadOnlyFiles) {
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\Program Files\\KWZ\\TPN\\ReadMe.txt"), os::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\Program Files\\KWZ"), os::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\"), os::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\locked.txt"), os::FILE_ATTRIBUTE_ARCHIVE | os::FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileSystemAttributes, UpperCasePathsFindNamesStoredInOtherCases) {
    EXPECT_EQ(os::GetFileAttributesW(L"C:\\PROGRAM FILES\\KWZ\\TPN\\README.TXT"), os::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(os::GetFileAttributesW(L"c:/program files/kwz/tpn/readme.txt"), os::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(os::GetFileAttributesW(L"\\\\?\\C:\\PROGRAM FILES\\KWZ"), os::FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileSystemAttributes, MissingPathsTellAFileFromAFolder) {
    // Pairs each path with the code GetLastError must hold after the lookup fails.
    struct Case {
        const wchar_t* path;
        os::DWORD error;
    } cases[] = {
        {L"C:\\Program Files\\KWZ\\TPN\\Missing.txt", os::ERROR_FILE_NOT_FOUND},
        {L"C:\\Program Files\\KWZ\\Missing\\ReadMe.txt", os::ERROR_PATH_NOT_FOUND},
        {L"C:\\Program Files\\KWZ\\TPN\\ReadMe.txt\\inside", os::ERROR_PATH_NOT_FOUND},
        {L"D:\\", os::ERROR_PATH_NOT_FOUND},
        {L"\\\\server\\share\\file.txt", os::ERROR_BAD_NETPATH},
        {L"\\\\?\\UNC\\server\\share\\file.txt", os::ERROR_BAD_NETPATH},
        {nullptr, os::ERROR_INVALID_PARAMETER},
    };
    // Clearing the error first shows that each failing call sets the code itself rather than
    // leaving an earlier one.
    for (const Case& c : cases) {
        os::SetLastError(0);
        EXPECT_EQ(os::GetFileAttributesW(c.path), os::INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(os::GetLastError(), c.error) << (c.path ? c.path : L"(null)");
    }
}

}  // namespace
