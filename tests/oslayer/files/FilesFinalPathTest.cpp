// The path a file handle has open, links and ".." resolved: how a program finds where a file it was
// handed really lies.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/TemporaryMachine.h"

namespace {

class FilesFinalPath : public ::testing::Test {
protected:
    // Two host symlinks inside the machine give the resolution cases one link to a file and one to
    // a folder, both pointing into "Elsewhere".
    void SetUp() override {
        machine.createFile("drive_c/Data/Updates/setup.exe", "program");
        machine.createFile("drive_c/Elsewhere/other.exe", "program");
        ASSERT_EQ(::symlink(machine.hostPath("drive_c/Elsewhere/other.exe").c_str(),
                            machine.hostPath("drive_c/Data/Updates/link.exe").c_str()),
                  0);
        ASSERT_EQ(::symlink(machine.hostPath("drive_c/Elsewhere").c_str(),
                            machine.hostPath("drive_c/Data/Updates/folder").c_str()),
                  0);
    }

    // The final path of the file at `path`, or the error that stopped it.
    static std::wstring finalPath(const wchar_t* path) {
        // OPEN_EXISTING makes a missing file fail at the open, so its error comes back through the
        // first "error" branch.
        os::UniqueKernelHandle file(os::CreateFileW(path, os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                                    os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return L"error " + std::to_wstring(os::GetLastError());
        wchar_t buffer[os::MAX_PATH] = {};
        const os::DWORD length = os::GetFinalPathNameByHandleW(file.get(), buffer, os::MAX_PATH, 0);
        // A return of 0 is a failure, and a return of MAX_PATH or more is the size needed, which
        // would mean the buffer was too small.
        if (length == 0 || length >= os::MAX_PATH) return L"error " + std::to_wstring(os::GetLastError());
        return std::wstring(buffer, length);
    }

    testsupport::TemporaryMachine machine;
};

TEST_F(FilesFinalPath, LinksAndDotsAreResolvedToWhereTheFileLies) {
    struct Case {
        const wchar_t* opened;
        const wchar_t* final;
    } cases[] = {
        {L"C:\\Data\\Updates\\setup.exe", L"\\\\?\\C:\\Data\\Updates\\setup.exe"},
        {L"c:\\data\\updates\\SETUP.EXE", L"\\\\?\\C:\\Data\\Updates\\setup.exe"},
        {L"C:\\Data\\Updates\\..\\Updates\\setup.exe", L"\\\\?\\C:\\Data\\Updates\\setup.exe"},
        {L"C:\\Data\\Updates\\link.exe", L"\\\\?\\C:\\Elsewhere\\other.exe"},
        {L"C:\\Data\\Updates\\folder\\other.exe", L"\\\\?\\C:\\Elsewhere\\other.exe"},
        {L"C:\\Data\\Updates\\missing.exe", L"error 2"},
    };
    // Only the length of the opened path is added to a failure message.
    for (const Case& c : cases) EXPECT_EQ(finalPath(c.opened), c.final) << std::wstring(c.opened).size();
}

TEST_F(FilesFinalPath, ASmallBufferGetsTheSizeNeededAndOtherHandlesAndFlagsAreRefused) {
    os::UniqueKernelHandle file(os::CreateFileW(L"C:\\Data\\Updates\\setup.exe", os::GENERIC_READ, os::FILE_SHARE_READ,
                                                nullptr, os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    const std::wstring expected = L"\\\\?\\C:\\Data\\Updates\\setup.exe";
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    // Too small a buffer gets the size needed including the terminator, expected.size() + 1, and
    // is left untouched.
    EXPECT_EQ(os::GetFinalPathNameByHandleW(file.get(), small, 4, 0), expected.size() + 1);
    EXPECT_EQ(small[0], L'x');
    wchar_t buffer[os::MAX_PATH];
    // The test expects this nonzero flag value to be refused with an invalid parameter.
    EXPECT_EQ(os::GetFinalPathNameByHandleW(file.get(), buffer, os::MAX_PATH, 0x8), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    os::UniqueKernelHandle event(os::CreateEventW(nullptr, true, false, nullptr));
    // An event handle has no path, so it is rejected as an invalid handle.
    EXPECT_EQ(os::GetFinalPathNameByHandleW(event.get(), buffer, os::MAX_PATH, 0), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
}

}  // namespace
