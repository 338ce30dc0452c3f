/*
 * Tests the share modes of CreateFileW and how they affect deleting, moving and runtime streams.
 * One table of first and second opens runs twice. In one version both handles live in this
 * process, and the TemporaryMachine is enough. In the other, FileHolder keeps the first handle
 * open in another process, so a full TestMachine is needed. Each run checks that a refused second
 * open reports a sharing violation and that the same open succeeds once the first handle is
 * released. The remaining tests hold the file in another process, or through a runtime stream, and
 * then try deleting, moving over it, or opening it again.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "FilesTestSupport.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "support/OwnedHandle.h"
#include "support/TemporaryMachine.h"
#include "support/TestMachine.h"

namespace {

using namespace os;
using filestest::FileHolder;
using testsupport::OwnedHandle;

// The Windows path of the file createSharedFiles writes as drive_c/TPN/log/UIEvent_bob.log.
constexpr const wchar_t* SHARED_FILE = L"C:\\TPN\\log\\UIEvent_bob.log";

// The access and share values given to CreateFileW for one open.
struct Open {
    DWORD access;
    DWORD share;
};

// A first open, a second one, and whether Windows lets the second one through.
struct SharingCase {
    const char* name;
    Open first;
    Open second;
    bool allowed;
};

constexpr DWORD READ_DATA_AND_ATTRIBUTES = FILE_READ_DATA | FILE_READ_ATTRIBUTES;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A second open must share every access the first already holds, and the first must share every
// access the second asks for. For example, the digest reader allows only reading while the writer
// holds write access, so it is refused. The attributes-only case is expected to pass even beside
// an exclusive open.
const SharingCase SHARING_CASES[] = {
    {"readers sharing reading", {GENERIC_READ, FILE_SHARE_READ}, {GENERIC_READ, FILE_SHARE_READ}, true},
    {"writer after a reader that shares reading only", {GENERIC_READ, FILE_SHARE_READ}, {GENERIC_WRITE, SHARE_ALL}, false},
    {"reader after a writer that shares reading", {GENERIC_WRITE, FILE_SHARE_READ}, {GENERIC_READ, SHARE_ALL}, true},
    {"reader sharing reading only after a writer", {GENERIC_WRITE, SHARE_ALL}, {GENERIC_READ, FILE_SHARE_READ}, false},
    {"reader sharing reading only after an appender", {FILE_APPEND_DATA, FILE_SHARE_READ}, {GENERIC_READ, FILE_SHARE_READ}, false},
    {"second writer after a writer without write sharing", {GENERIC_WRITE, FILE_SHARE_READ}, {GENERIC_WRITE, SHARE_ALL}, false},
    {"writers sharing writing", {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE}, {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE}, true},
    {"anything after an exclusive open", {GENERIC_READ, 0}, {READ_DATA_AND_ATTRIBUTES, SHARE_ALL}, false},
    {"digest reader after a writer sharing all", {GENERIC_WRITE, SHARE_ALL}, {READ_DATA_AND_ATTRIBUTES, FILE_SHARE_READ}, false},
    {"attributes only beside an exclusive open", {GENERIC_READ | GENERIC_WRITE, 0}, {FILE_READ_ATTRIBUTES, 0}, true},
    {"deleter after a reader sharing deletion", {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE}, {DELETE, SHARE_ALL}, true},
    {"deleter after a reader not sharing deletion", {GENERIC_READ, FILE_SHARE_READ}, {DELETE, SHARE_ALL}, false},
};

OwnedHandle open(const Open& how) {
    // OPEN_EXISTING keeps every open on the one file made in SetUp, and a failed open yields
    // INVALID_HANDLE_VALUE inside the OwnedHandle.
    return OwnedHandle(CreateFileW(SHARED_FILE, how.access, how.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

template <class Machine>
void createSharedFiles(const Machine& machine) {
    machine.createFile("drive_c/TPN/log/UIEvent_bob.log", "line\r\n");
    // The second file is the source for the move-over-an-open-target test.
    machine.createFile("drive_c/TPN/log/UIEvent_bob1.log", "backup\r\n");
}

template <class Machine>
class FilesShareModes : public ::testing::TestWithParam<SharingCase> {
protected:
    void SetUp() override { createSharedFiles(machine); }
    Machine machine;
};

// Processes need the whole machine; handles of one process only its folder.
using FilesShareModesInOneProcess = FilesShareModes<testsupport::TemporaryMachine>;
using FilesShareModesBetweenProcesses = FilesShareModes<testsupport::TestMachine>;

TEST_P(FilesShareModesInOneProcess, SecondOpen) {
    const SharingCase& c = GetParam();
    OwnedHandle first = open(c.first);
    ASSERT_NE(first.get(), INVALID_HANDLE_VALUE);
    // Cleared so an allowed open must leave ERROR_SUCCESS and a refused one must set the sharing
    // violation.
    SetLastError(0);
    OwnedHandle second = open(c.second);
    EXPECT_EQ(second.get() != INVALID_HANDLE_VALUE, c.allowed);
    EXPECT_EQ(GetLastError(), c.allowed ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION);
    // Releasing the first handle must be enough for the second request to succeed alone.
    first.reset();
    EXPECT_NE(open(c.second).get(), INVALID_HANDLE_VALUE) << "the conflict ends with the first handle";
}

TEST_P(FilesShareModesBetweenProcesses, SecondOpen) {
    const SharingCase& c = GetParam();
    // The first open is made in another process, so the refusal must come from sharing that
    // crosses process boundaries.
    FileHolder holder(machine, SHARED_FILE, c.first.access, c.first.share);
    ASSERT_TRUE(holder.held());
    SetLastError(0);
    OwnedHandle second = open(c.second);
    EXPECT_EQ(second.get() != INVALID_HANDLE_VALUE, c.allowed);
    EXPECT_EQ(GetLastError(), c.allowed ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION);
    // The second handle is closed before the holder lets go, so only the holder's release is
    // tested.
    second.reset();
    holder.letGo();
    EXPECT_NE(open(c.second).get(), INVALID_HANDLE_VALUE) << "the conflict ends with the other process";
}

std::string caseName(const ::testing::TestParamInfo<SharingCase>& info) {
    std::string name;
    // gtest parameter names may hold only letters, digits and underscores, so "readers sharing
    // reading" becomes "readers_sharing_reading".
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, FilesShareModesInOneProcess, ::testing::ValuesIn(SHARING_CASES), caseName);
INSTANTIATE_TEST_SUITE_P(Pairs, FilesShareModesBetweenProcesses, ::testing::ValuesIn(SHARING_CASES), caseName);

class FilesSharingAndPaths : public ::testing::Test {
protected:
    void SetUp() override { createSharedFiles(machine); }
    testsupport::TestMachine machine;
};

TEST_F(FilesSharingAndPaths, DeletingAFileHeldWithoutDeleteSharingFailsWith32) {
    // The holder shares reading and writing but not deletion, so both deleting and renaming the
    // file must fail.
    FileHolder holder(machine, SHARED_FILE, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.held());
    EXPECT_FALSE(DeleteFileW(SHARED_FILE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(SHARED_FILE, L"C:\\TPN\\log\\moved.log", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    holder.letGo();
    EXPECT_TRUE(DeleteFileW(SHARED_FILE));
}

TEST_F(FilesSharingAndPaths, DeletingAFileHeldWithDeleteSharingSucceeds) {
    OwnedHandle held(CreateFileW(SHARED_FILE, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    // With deletion shared, the delete succeeds even while this handle is still open, and the name
    // is gone at once.
    EXPECT_TRUE(DeleteFileW(SHARED_FILE));
    EXPECT_EQ(GetFileAttributesW(SHARED_FILE), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesSharingAndPaths, ATargetThatIsOpenIsNotReplaced) {
    FileHolder holder(machine, SHARED_FILE, GENERIC_READ, SHARE_ALL);
    ASSERT_TRUE(holder.held());
    // Even with every share flag set, an open target blocks the replacing move, and the error is
    // access denied rather than a sharing violation.
    EXPECT_FALSE(MoveFileExW(L"C:\\TPN\\log\\UIEvent_bob1.log", SHARED_FILE, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    holder.letGo();
    EXPECT_TRUE(MoveFileExW(L"C:\\TPN\\log\\UIEvent_bob1.log", SHARED_FILE, MOVEFILE_REPLACE_EXISTING));
}

TEST_F(FilesSharingAndPaths, RuntimeStreamsShareReadingAndWritingButNotDeletion) {
    std::FILE* stream = _wfopen(SHARED_FILE, L"a");
    ASSERT_NE(stream, nullptr);
    // The stream opened for appending holds write access, so a reader must share writing to get
    // in.
    OwnedHandle reader(CreateFileW(SHARED_FILE, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_NE(reader.get(), INVALID_HANDLE_VALUE);
    OwnedHandle strictReader(
        CreateFileW(SHARED_FILE, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A reader that shares only reading conflicts with the stream's write access.
    EXPECT_EQ(strictReader.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileW(SHARED_FILE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    std::fclose(stream);
    // The reader does not share deletion either, so it must be closed along with the stream before
    // the delete can succeed.
    reader.reset();
    EXPECT_TRUE(DeleteFileW(SHARED_FILE));
}

}  // namespace
