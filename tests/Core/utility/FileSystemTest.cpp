/*
 * Exercises FileSystem on a throw-away machine folder: removing and renaming files, the retrying
 * renameReplacing, shortening paths in log texts, listing folders and MD5 digests. Files are made
 * through the fixture's machine and checked with present() and read(). The LogCapture member
 * collects each call's log records, so tests compare the exact messages. holdOpen keeps a second
 * handle on a file, which is how the failure paths are reached.
 */
#include "utility/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>

#include "MachineFolderTest.h"
#include "os/Files.h"
#include "os/System.h"
#include "utility/LogCapture.h"

namespace {

using vq::FileSystem;

class FileSystemOperations : public testsupport::MachineFolderTest {
protected:
    // Opens a file as another program would that does not share its deletion.
    static os::UniqueKernelHandle holdOpen(const wchar_t* path) {
        // OPEN_EXISTING makes a missing file give an invalid handle. Each caller asserts the
        // handle before relying on it to block removal.
        return os::UniqueKernelHandle(os::CreateFileW(path, os::GENERIC_READ,
                                                      os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr,
                                                      os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    vq::LogCapture capture;  // FINEST lines, LONG_PATH off
};

// removeFile returns true only when it deleted the file, yet a file already gone is still logged
// as OK. A file held open gives false and logs errno 32.
TEST_F(FileSystemOperations, RemovingLogsTheOutcome) {
    machine.createFile("drive_c/a.txt", "a");
    EXPECT_TRUE(FileSystem::removeFile(L"C:\\a.txt"));
    EXPECT_FALSE(present("drive_c/a.txt"));
    EXPECT_FALSE(FileSystem::removeFile(L"C:\\a.txt"));  // gone: logged as removed, but false

    machine.createFile("drive_c/held.txt", "h");
    auto held = holdOpen(L"C:\\held.txt");
    ASSERT_TRUE(held);
    EXPECT_FALSE(FileSystem::removeFile(L"C:\\held.txt"));
    EXPECT_TRUE(present("drive_c/held.txt"));

    EXPECT_EQ(capture.messages(), (std::vector<std::wstring>{L"FileSystem::removeFile OK: name=C:\\a.txt.",
                                                             L"FileSystem::removeFile OK: name=C:\\a.txt.",
                                                             L"FileSystem::removeFile: name=C:\\held.txt, errno=32"}));
    // Outcomes are logged at FINEST level.
    EXPECT_EQ(capture.records()[0].levelWord, vq::LOG_FINEST);
}

// rename overwrites an existing target. Renaming a source that no longer exists returns false and
// logs errno 2.
TEST_F(FileSystemOperations, RenameReplacesTheTargetAndLogsTheSystemsErrorCode) {
    machine.createFile("drive_c/new.txt", "new");
    machine.createFile("drive_c/old.txt", "old");
    EXPECT_TRUE(FileSystem::rename(L"C:\\new.txt", L"C:\\old.txt"));
    EXPECT_EQ(read("drive_c/old.txt"), "new");
    EXPECT_FALSE(present("drive_c/new.txt"));
    EXPECT_FALSE(FileSystem::rename(L"C:\\new.txt", L"C:\\old.txt"));
    EXPECT_EQ(capture.messages(),
              (std::vector<std::wstring>{L"FileSystem::rename OK: from=C:\\new.txt, to=C:\\old.txt.",
                                         L"FileSystem::rename: from=C:\\new.txt, to=C:\\old.txt, errno=2"}));
}

TEST_F(FileSystemOperations, RenameReplacingMovesOverAnExistingTarget) {
    machine.createFile("drive_c/a.log", "current");
    machine.createFile("drive_c/a1.log", "backup");
    FileSystem::renameReplacing(L"C:\\a.log", L"C:\\a1.log");
    EXPECT_EQ(read("drive_c/a1.log"), "current");
    EXPECT_FALSE(present("drive_c/a.log"));
}

// With FileRetry{10, 20} the test expects ten attempts and at least nine 20 ms pauses (180 ms)
// before the exception. Each attempt writes one log line.
TEST_F(FileSystemOperations, RenameReplacingGivesUpAfterItsAttemptsWithTheTexts) {
    machine.createFile("drive_c/src.txt", "s");
    machine.createFile("drive_c/dst.txt", "d");
    auto held = holdOpen(L"C:\\dst.txt");
    ASSERT_TRUE(held);
    const vq::FileRetry retry{10, 20};
    const auto started = std::chrono::steady_clock::now();
    try {
        FileSystem::renameReplacing(L"C:\\src.txt", L"C:\\dst.txt", retry);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to remove file C:\\dst.txt");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(9 * 20));
    // Every line comes from removing the held target, so the rename step is never reached.
    EXPECT_EQ(capture.messages().size(), 10u);  // ten removal attempts

    try {
        // With the target absent the removal step passes, and the missing source then fails the
        // rename step, which is also tried ten times.
        FileSystem::renameReplacing(L"C:\\missing.txt", L"C:\\new.txt", retry);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to rename C:\\missing.txt to C:\\new.txt");
    }
    EXPECT_EQ(capture.messages().size(), 20u);  // and ten rename attempts
}

// In far the only backslash after position 260 is at 300, so characters 260 to 299 become "...".
// near has no backslash past 260 and stays whole, as do short paths.
TEST_F(FileSystemOperations, ShortensLongPathsInLogTextsUnlessAskedForThemWhole) {
    const std::wstring far = L"C:\\" + std::wstring(297, L'a') + L"\\" + std::wstring(99, L'b');  // "\" at 300
    const std::wstring near = L"C:\\" + std::wstring(197, L'a') + L"\\" + std::wstring(199, L'b');  // "\" at 200
    ASSERT_EQ(far.size(), 400u);
    ASSERT_EQ(near.size(), 400u);
    EXPECT_EQ(vq::abbreviatePathForLog(far), far.substr(0, 260) + L"..." + far.substr(300));
    EXPECT_EQ(vq::abbreviatePathForLog(near), near);
    EXPECT_EQ(vq::abbreviatePathForLog(L"C:\\short"), L"C:\\short");
}

// Without the fixture no LogCapture switches LONG_PATH off. Under the fixed filter LONG_PATH is
// on, and even far comes back unchanged.
TEST(FileSystemLongPaths, TheFixedFilterHasLongPathOnSoPathsStayWhole) {
    const std::wstring far = L"C:\\" + std::wstring(297, L'a') + L"\\" + std::wstring(99, L'b');
    EXPECT_EQ(vq::abbreviatePathForLog(far), far);
}

// listDirectory returns a std::set, so names are ordered by character value ("UIEvent" before "a")
// and include "." and ".." for "*". A pattern without matches, or a missing folder, gives an empty
// set.
TEST_F(FileSystemOperations, ListsAFolderInOrder) {
    machine.createFile("drive_c/dir/b.log", "");
    machine.createFile("drive_c/dir/UIEvent_a.log", "");
    machine.createFile("drive_c/dir/a.txt", "");
    machine.createFolder("drive_c/dir/sub");
    EXPECT_EQ(FileSystem::listDirectory(L"C:\\dir", L"*"),
              (std::set<std::wstring>{L".", L"..", L"UIEvent_a.log", L"a.txt", L"b.log", L"sub"}));
    EXPECT_EQ(FileSystem::listDirectory(L"C:\\dir", L"*.log"), (std::set<std::wstring>{L"UIEvent_a.log", L"b.log"}));
    EXPECT_TRUE(FileSystem::listDirectory(L"C:\\dir", L"*.none").empty());
    EXPECT_TRUE(FileSystem::listDirectory(L"C:\\nothing", L"*").empty());
}

// getModuleMd5Hex writes lower-case hex only on success and leaves the string untouched on
// failure. computeModuleMd5 instead zeroes all MD5_SIZE bytes when the file is missing. The
// 20000-byte file makes the digest span several reads.
TEST_F(FileSystemOperations, DigestsWholeFiles) {
    machine.createFile("drive_c/empty.bin", "");
    machine.createFile("drive_c/abc.bin", "abc");
    machine.createFile("drive_c/big.bin", std::string(20000, 'z'));  // several read blocks
    std::wstring hex = L"unchanged";
    EXPECT_TRUE(FileSystem::getModuleMd5Hex(L"C:\\empty.bin", hex));
    EXPECT_EQ(hex, L"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(FileSystem::getModuleMd5Hex(L"C:\\abc.bin", hex));
    EXPECT_EQ(hex, L"900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(FileSystem::getModuleMd5Hex(L"C:\\big.bin", hex));
    EXPECT_EQ(hex, L"60bfb7b7776658ef36d422c8cc3a23c0");

    hex = L"unchanged";
    EXPECT_FALSE(FileSystem::getModuleMd5Hex(L"C:\\missing.bin", hex));
    EXPECT_EQ(hex, L"unchanged");
    unsigned char digest[FileSystem::MD5_SIZE];
    std::fill(digest, digest + FileSystem::MD5_SIZE, 0xAA);
    EXPECT_FALSE(FileSystem::computeModuleMd5(L"C:\\missing.bin", digest));
    EXPECT_EQ(std::count(digest, digest + FileSystem::MD5_SIZE, 0), 16);
}

}  // namespace
