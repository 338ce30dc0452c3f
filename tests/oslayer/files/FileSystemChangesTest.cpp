/*
 * Tests DeleteFileW, MoveFileExW and _wmkdir on a temporary machine whose drive C holds two log
 * files and one file made read-only on the host. The contents and exists helpers read host files
 * directly to see what each call did. Cases cover case-insensitive matching of stored names, the
 * error of each failing call, replacement only with MOVEFILE_REPLACE_EXISTING, copying across
 * drives and host file systems, and restart-deferred moves that are only recorded. A child entry
 * run as an unprivileged account checks that host permission refusals return access denied.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"

namespace {

using namespace os;
namespace fs = std::filesystem;

class FileSystemChanges : public ::testing::Test {
protected:
    // The read-only file is the one DeleteFileW must refuse and whose attribute must survive a
    // move.
    void SetUp() override {
        machine.createFile("drive_c/TPN/log/Tray_boot.log", "current");
        machine.createFile("drive_c/TPN/log/Tray_boot1.log", "backup");
        machine.createFile("drive_c/TPN/readonly.txt", "fixed");
        ASSERT_EQ(chmod(machine.hostPath("drive_c/TPN/readonly.txt").c_str(), 0444), 0);
    }

    // Reads the host file whole in binary mode; a missing file yields an empty string.
    std::string contents(const std::string& relative) {
        std::ifstream in(machine.hostPath(relative), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Tests the host name exactly as stored, so it shows which spelling a rename left on disk.
    bool exists(const std::string& relative) { return fs::exists(machine.hostPath(relative)); }

    testsupport::TemporaryMachine machine;
};

TEST_F(FileSystemChanges, DeleteFileAndItsErrors) {
    // The upper-case path finds the file stored as Tray_boot1.log.
    EXPECT_TRUE(DeleteFileW(L"C:\\TPN\\LOG\\TRAY_BOOT1.LOG"));
    EXPECT_FALSE(exists("drive_c/TPN/log/Tray_boot1.log"));
    struct Case {
        const wchar_t* path;
        DWORD error;
    } cases[] = {
        {L"C:\\TPN\\log\\Tray_boot1.log", ERROR_FILE_NOT_FOUND},
        {L"C:\\TPN\\missing\\Tray_boot1.log", ERROR_PATH_NOT_FOUND},
        {L"C:\\TPN\\readonly.txt", ERROR_ACCESS_DENIED},
        {L"C:\\TPN\\log", ERROR_ACCESS_DENIED},
    };
    // The cases run after the successful delete, so the first one finds its file already gone. A
    // folder and the read-only file are both refused with access denied.
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(DeleteFileW(c.path)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // The refused delete left the read-only file in place.
    EXPECT_TRUE(exists("drive_c/TPN/readonly.txt"));
}

TEST_F(FileSystemChanges, MoveReplacesAnExistingTargetOnlyWhenAsked) {
    SetLastError(0);
    // Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with
    // ERROR_ALREADY_EXISTS even when copying is allowed, and the target keeps its contents.
    EXPECT_FALSE(MoveFileExW(L"C:\\TPN\\log\\Tray_boot.log", L"C:\\TPN\\log\\Tray_boot1.log", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(contents("drive_c/TPN/log/Tray_boot1.log"), "backup");

    const DWORD rolloverFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
    // The upper-case names match the files stored in mixed case.
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\LOG\\TRAY_BOOT.LOG", L"C:\\TPN\\LOG\\TRAY_BOOT1.LOG", rolloverFlags));
    EXPECT_FALSE(exists("drive_c/TPN/log/Tray_boot.log"));
    EXPECT_EQ(contents("drive_c/TPN/log/Tray_boot1.log"), "current");  // the replaced target keeps its name on disk
}

TEST_F(FileSystemChanges, MoveCreatesTheTargetWithTheCaseGivenAndMayChangeOnlyTheCase) {
    // A new target takes its last name as written (Tray_Boot2.Log), while the folders in the path
    // match the stored TPN and log.
    EXPECT_TRUE(MoveFileExW(L"C:\\tpn\\log\\tray_boot.log", L"c:\\tpn\\LOG\\Tray_Boot2.Log", 0));
    EXPECT_EQ(contents("drive_c/TPN/log/Tray_Boot2.Log"), "current");
    // Source and target differ only in case, so this renames the same file instead of replacing
    // another; the old spelling is then gone on disk.
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\log\\Tray_Boot2.Log", L"C:\\TPN\\log\\TRAY_BOOT2.LOG", 0));
    EXPECT_EQ(contents("drive_c/TPN/log/TRAY_BOOT2.LOG"), "current");
    EXPECT_FALSE(exists("drive_c/TPN/log/Tray_Boot2.Log"));
}

TEST_F(FileSystemChanges, MoveFoldersAndReadOnlyFiles) {
    // A folder moves together with its contents.
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\log", L"C:\\TPN\\logs", 0));
    EXPECT_EQ(contents("drive_c/TPN/logs/Tray_boot.log"), "current");
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\readonly.txt", L"C:\\TPN\\still-readonly.txt", 0));
    // The host mode travels with the file, so the read-only attribute reads the same under the new
    // name.
    EXPECT_EQ(GetFileAttributesW(L"C:\\TPN\\still-readonly.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileSystemChanges, MoveErrors) {
    // A folder and a read-only file serve as targets that even a replacing move may not overwrite.
    machine.createFolder("drive_c/TPN/folder");
    machine.createFile("drive_c/TPN/fixed.txt");
    ASSERT_EQ(chmod(machine.hostPath("drive_c/TPN/fixed.txt").c_str(), 0444), 0);
    const DWORD replace = MOVEFILE_REPLACE_EXISTING;
    struct Case {
        const wchar_t* source;
        const wchar_t* target;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {L"C:\\TPN\\log\\missing.log", L"C:\\TPN\\log\\x.log", replace, ERROR_FILE_NOT_FOUND},
        {L"C:\\TPN\\missing\\a.log", L"C:\\TPN\\log\\x.log", replace, ERROR_PATH_NOT_FOUND},
        {L"C:\\TPN\\log\\Tray_boot.log", L"C:\\TPN\\missing\\x.log", replace, ERROR_PATH_NOT_FOUND},
        {L"C:\\TPN\\log\\Tray_boot.log", L"C:\\TPN\\folder", replace, ERROR_ACCESS_DENIED},
        {L"C:\\TPN\\log\\Tray_boot.log", L"C:\\TPN\\fixed.txt", replace, ERROR_ACCESS_DENIED},
        {L"C:\\TPN\\log\\Tray_boot.log", L"D:\\x.log", replace, ERROR_NOT_SAME_DEVICE},
        {L"C:\\TPN\\log\\Tray_boot.log", nullptr, replace, ERROR_INVALID_PARAMETER},
        {L"C:\\TPN\\log\\Tray_boot.log", L"C:\\x.log", 0x10, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(MoveFileExW(c.source, c.target, c.flags)) << c.source;
        EXPECT_EQ(GetLastError(), c.error) << c.source << L" -> " << (c.target ? c.target : L"(null)");
    }
    // Every refused move left the source untouched.
    EXPECT_EQ(contents("drive_c/TPN/log/Tray_boot.log"), "current");
}

TEST_F(FileSystemChanges, MoveToAnotherDriveCopiesWhenAllowed) {
    // Drive D exists only once its host folder is made. With copying allowed, the move copies the
    // data and removes the source.
    machine.createFolder("drive_d");
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\log\\Tray_boot.log", L"D:\\boot.log", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(contents("drive_d/boot.log"), "current");
    EXPECT_FALSE(exists("drive_c/TPN/log/Tray_boot.log"));
}

TEST_F(FileSystemChanges, MoveToAnotherHostFileSystemCopiesTheData) {
    std::error_code error;
    // A folder on /dev/shm named after the machine root. It is used only when its st_dev differs
    // from the machine's, meaning it sits on another host file system.
    fs::path outside = fs::path("/dev/shm") / fs::path(machine.root()).filename();
    if (!fs::create_directory(outside, error)) GTEST_SKIP() << "no second file system at /dev/shm";
    struct stat shm, machineFolder;
    stat(outside.c_str(), &shm);
    stat(machine.root().c_str(), &machineFolder);
    if (shm.st_dev == machineFolder.st_dev) {
        fs::remove_all(outside, error);
        GTEST_SKIP() << "/dev/shm is on the machine's file system";
    }
    // Z: followed by the host path names that folder. Without MOVEFILE_COPY_ALLOWED the move fails
    // with ERROR_NOT_SAME_DEVICE; with it, the data is copied.
    std::wstring target = L"Z:" + outside.wstring() + L"/boot.log";
    EXPECT_FALSE(MoveFileExW(L"C:\\TPN\\log\\Tray_boot.log", target.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\log\\Tray_boot.log", target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH));
    std::ifstream in(outside / "boot.log");
    std::string moved;
    std::getline(in, moved);
    EXPECT_EQ(moved, "current");
    EXPECT_FALSE(exists("drive_c/TPN/log/Tray_boot.log"));
    // The /dev/shm folder lies outside the machine and is removed here.
    fs::remove_all(outside, error);
}

TEST_F(FileSystemChanges, MovesUntilRestartAreOnlyRecorded) {
    // Deferred moves succeed without touching either file; a null target records a delete.
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\log\\Tray_boot.log", L"C:\\TPN\\new.log", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(MoveFileExW(L"c:\\tpn\\log\\tray_boot1.log", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    // MOVEFILE_DELAY_UNTIL_REBOOT combined with MOVEFILE_COPY_ALLOWED is refused, and nothing is
    // recorded for it, since the file below holds only two lines.
    EXPECT_FALSE(MoveFileExW(L"C:\\TPN\\a", L"C:\\TPN\\b", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(contents("drive_c/TPN/log/Tray_boot.log"), "current");
    EXPECT_EQ(contents("drive_c/TPN/log/Tray_boot1.log"), "backup");
    // The machine keeps them in its file of pending renames, one "<source>\t<target>" line each, as
    // given; an empty target deletes the source.
    EXPECT_EQ(contents("pending-file-renames"),
              "C:\\TPN\\log\\Tray_boot.log\tC:\\TPN\\new.log\n"
              "c:\\tpn\\log\\tray_boot1.log\t\n");
}

TEST_F(FileSystemChanges, MakeDirectoryCreatesOneLevel) {
    // The trailing backslash is accepted and the existing TPN folder is matched in any case. Only
    // one level is made, as the missing-parent case below shows.
    EXPECT_EQ(_wmkdir(L"C:\\tpn\\New Folder\\"), 0);
    EXPECT_TRUE(fs::is_directory(machine.hostPath("drive_c/TPN/New Folder")));
    errno = 0;
    // Failure sets both errno and the last error: EEXIST with ERROR_ALREADY_EXISTS, and ENOENT
    // with ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(_wmkdir(L"C:\\TPN\\NEW FOLDER"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    errno = 0;
    EXPECT_EQ(_wmkdir(L"C:\\TPN\\missing\\child"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Runs as the nobody account. It returns 1, 2 or 3 for whichever of creating a file, deleting one
// or making a folder inside log is not refused with access denied, and 0 when all three are
// refused.
KWZ_CHILD_MAIN(ChangeWithoutPermission) {
    HANDLE file = CreateFileW(L"C:\\TPN\\log\\new.log", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return 1;
    if (DeleteFileW(L"C:\\TPN\\log\\Tray_boot.log") || GetLastError() != ERROR_ACCESS_DENIED) return 2;
    if (_wmkdir(L"C:\\TPN\\log\\sub") != -1 || errno != EACCES) return 3;
    return 0;
}

// An ordinary user (not the system account) is refused what the folder's permissions refuse it.
TEST(FileSystemChangesOfAUser, WithoutPermissionGetsAccessDenied) {
    // Acting as another account needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    testsupport::TestMachine machine;
    machine.createFile("drive_c/TPN/log/Tray_boot.log", "current");
    // drive_c and TPN stay open to other accounts so the child can reach log, which mode 0700
    // closes to every account except its owner.
    ASSERT_EQ(chmod(machine.hostPath("drive_c").c_str(), 0755), 0);
    ASSERT_EQ(chmod(machine.hostPath("drive_c/TPN").c_str(), 0755), 0);
    ASSERT_EQ(chmod(machine.hostPath("drive_c/TPN/log").c_str(), 0700), 0);
    // A status of 0 means all three calls were refused as expected.
    EXPECT_EQ(machine.runChild("ChangeWithoutPermission", {}, testsupport::NOBODY_UID), 0);
}

}  // namespace
