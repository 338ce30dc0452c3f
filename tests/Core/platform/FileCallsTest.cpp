/*
 * Runs the platform's file wrappers against a temporary machine whose C: drive is the host folder
 * "drive_c", so each outcome can be checked both through the wrappers and straight on the host
 * file system. The tests cover three things: making a directory only where its parent exists, a
 * move whose target is empty, and paths far past the classic limit passing through creation,
 * opening, searching, moving and deletion.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "platform/FileCalls.h"
#include "support/OwnedHandle.h"
#include "support/TemporaryMachine.h"

namespace {

using testsupport::OwnedHandle;

// Each TEST_F builds its own TemporaryMachine, so every test starts on a fresh drive and files
// from one test are never seen by another.
class FileCalls : public ::testing::Test {
protected:
    testsupport::TemporaryMachine machine;
};

TEST_F(FileCalls, CreateDirectoryMakesTheLastLevelOnce) {
    EXPECT_TRUE(vq::createDirectory(vq::StackStringTempl<>(L"C:\\NEW\\")));
    EXPECT_TRUE(std::filesystem::is_directory(machine.hostPath("drive_c/NEW")));
    // The second call fails because C:\NEW now exists. The next one fails because only the last
    // level is made and C:\MISSING is absent.
    EXPECT_FALSE(vq::createDirectory(vq::StackStringTempl<>(L"C:\\NEW\\")));
    EXPECT_FALSE(vq::createDirectory(vq::StackStringTempl<>(L"C:\\MISSING\\CHILD")));
}

TEST_F(FileCalls, AnEmptyMoveTargetIsNoTargetAtAll) {
    machine.createFile("drive_c/a.log", "a");
    // The last error is cleared first, so the check below sees the value moveFile set and not a
    // leftover.
    os::SetLastError(0);
    EXPECT_FALSE(vq::moveFile(L"C:\\a.log", vq::FileName(), 0));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);  // a null target needs the restart flag
    // With the restart flag an empty target is accepted. The file is still in place afterwards,
    // since the plain move below succeeds.
    EXPECT_TRUE(vq::moveFile(L"C:\\a.log", vq::FileName(), os::MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(vq::moveFile(L"C:\\a.log", L"C:\\b.log", 0));
    // The upper-case name finds the moved file, so the lookup ignores case.
    EXPECT_NE(vq::getFileAttributes(L"C:\\B.LOG"), os::INVALID_FILE_ATTRIBUTES);
}

// Paths far beyond MAX_PATH work through every call, since the FileName carries the prefix.
TEST_F(FileCalls, LongPathsWorkEverywhere) {
    std::wstring folder = L"C:";
    std::string hostFolder = "drive_c";
    // Six levels of 50 letters each ('a', 'b', ...) give 2 + 6 × 51 = 308 characters. That is past
    // the 300 checked below.
    for (int level = 0; level < 6; ++level) {
        std::wstring name(50, static_cast<wchar_t>(L'a' + level));
        folder += L"\\" + name;
        hostFolder += "/" + std::string(name.begin(), name.end());
        // makeDirectory gives 0 on success. On failure the message shows how long the path had
        // grown.
        ASSERT_EQ(vq::makeDirectory(folder.c_str()), 0) << folder.size();
    }
    ASSERT_GT(folder.size(), 300u);
    EXPECT_TRUE(std::filesystem::is_directory(machine.hostPath(hostFolder)));

    std::wstring file = folder + L"\\data.txt";
    OwnedHandle created(vq::createFile(file.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_NEW,
                                       os::FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(created.get(), os::INVALID_HANDLE_VALUE);
    // The handle is closed before the file is opened again, because it was created with share mode
    // 0.
    created.reset();
    // A freshly created normal file reports only the archive attribute.
    EXPECT_EQ(vq::getFileAttributes(file.c_str()), os::FILE_ATTRIBUTE_ARCHIVE);

    std::FILE* stream = vq::openFile(file.c_str(), L"a");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);

    os::WIN32_FIND_DATAW data;
    OwnedHandle search(vq::findFirstFile((folder + L"\\*.txt").c_str(), &data));
    ASSERT_NE(search.get(), os::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"data.txt");
    // The search handle is released to FindClose, so the OwnedHandle does not close it a second
    // time.
    os::FindClose(search.release());

    std::wstring moved = folder + L"\\moved.txt";
    EXPECT_TRUE(vq::moveFile(file.c_str(), moved.c_str(), os::MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(vq::deleteFile(moved.c_str()));
    EXPECT_EQ(vq::getFileAttributes(moved.c_str()), os::INVALID_FILE_ATTRIBUTES);
    // Asking for the attributes of the deleted file sets file-not-found as the last error.
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
}

}  // namespace
