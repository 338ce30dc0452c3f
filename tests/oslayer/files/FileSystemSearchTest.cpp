/*
 * Tests directory searches through FindFirstFileW, FindNextFileW and FindClose on a small log
 * folder that every test starts with. The find helper walks a search to its end and returns the
 * reported names in order, or the error when the first call already fails. The tests cover
 * wildcard and case rules, the error codes that separate "no match" from "no folder", the contents
 * of a search record, and the state of a handle after FindClose.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "support/TemporaryMachine.h"

namespace {

class FileSystemSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Five bytes of content let the record test check the reported size.
        machine.createFile("drive_c/TPN/log/UIEvent_bob.log", "12345");
        // The lower-case name with an upper-case extension is there for the case-insensitive
        // matches below.
        machine.createFile("drive_c/TPN/log/uievent_ALICE.LOG");
        machine.createFile("drive_c/TPN/log/UIEvent_carol.log.bak");
        machine.createFile("drive_c/TPN/log/Other.txt");
        // An empty folder shows that directories are listed and flagged.
        machine.createFolder("drive_c/TPN/log/Archive");
    }

    // Every name the search reports, in order; the error when it fails at once.
    std::vector<std::wstring> find(const wchar_t* pattern, os::DWORD* error = nullptr) {
        std::vector<std::wstring> names;
        os::WIN32_FIND_DATAW data;
        // Clearing the last error means the code read on failure, and the ERROR_NO_MORE_FILES
        // check at the end, both come from this search.
        os::SetLastError(0);
        os::HANDLE search = os::FindFirstFileW(pattern, &data);
        if (search == os::INVALID_HANDLE_VALUE) {
            if (error) *error = os::GetLastError();
            return names;
        }
        // FindFirstFileW has already filled data with the first match, so the loop stores it
        // before asking for the next.
        do names.push_back(data.cFileName);
        while (os::FindNextFileW(search, &data));
        // The loop must end because the matches ran out, not because of some other failure.
        EXPECT_EQ(os::GetLastError(), os::ERROR_NO_MORE_FILES);
        EXPECT_TRUE(os::FindClose(search));
        return names;
    }

    testsupport::TemporaryMachine machine;
};

using Names = std::vector<std::wstring>;

TEST_F(FileSystemSearch, WildcardsMatchWithoutRegardToCase) {
    struct Case {
        const wchar_t* pattern;
        Names names;
    } cases[] = {
        {L"C:\\TPN\\log\\UIEvent_*.log", {L"uievent_ALICE.LOG", L"UIEvent_bob.log"}},
        {L"c:/tpn/LOG/uievent_???.LOG", {L"UIEvent_bob.log"}},
        {L"C:\\TPN\\log\\*", {L".", L"..", L"Archive", L"Other.txt", L"uievent_ALICE.LOG", L"UIEvent_bob.log",
                              L"UIEvent_carol.log.bak"}},
        {L"C:\\TPN\\log\\*.*", {L".", L"..", L"Archive", L"Other.txt", L"uievent_ALICE.LOG", L"UIEvent_bob.log",
                                L"UIEvent_carol.log.bak"}},
        {L"C:\\TPN\\log\\*.bak", {L"UIEvent_carol.log.bak"}},
        {L"C:\\TPN\\log\\other.TXT", {L"Other.txt"}},
        {L"C:\\TPN\\LOG", {L"log"}},
        {L"\\\\?\\C:\\TPN\\log\\O*", {L"Other.txt"}},
        {L"C:\\*", {L"TPN"}},  // a drive's root folder has no "." and ".."
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.pattern), c.names) << c.pattern;
}

// The first two cases name a folder that exists but match nothing in it. The later ones fail while
// finding the folder itself: a folder that is missing, a file used as a folder, a wildcard in a
// folder component, or a server share.
TEST_F(FileSystemSearch, NothingFoundTellsAMissingFolderFromNoMatch) {
    struct Case {
        const wchar_t* pattern;
        os::DWORD error;
    } cases[] = {
        {L"C:\\TPN\\log\\*.xml", os::ERROR_FILE_NOT_FOUND},
        {L"C:\\TPN\\log\\", os::ERROR_FILE_NOT_FOUND},
        {L"C:\\TPN\\missing\\*", os::ERROR_PATH_NOT_FOUND},
        {L"C:\\TPN\\log\\Other.txt\\*", os::ERROR_PATH_NOT_FOUND},
        {L"C:\\TPN\\l*g\\*", os::ERROR_INVALID_NAME},
        {L"\\\\server\\share\\*", os::ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        // Starting from 0 shows whether the helper really copied an error out.
        os::DWORD error = 0;
        EXPECT_TRUE(find(c.pattern, &error).empty()) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
}

TEST_F(FileSystemSearch, RecordsCarryAttributesSizeAndTimes) {
    os::WIN32_FIND_DATAW data;
    os::HANDLE search = os::FindFirstFileW(L"C:\\TPN\\log\\UIEVENT_BOB.LOG", &data);
    ASSERT_NE(search, os::INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, os::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // The long name does not fit 8.3, so a numbered short form goes in the alternate-name field.
    EXPECT_STREQ(data.cAlternateFileName, L"UIEVEN~1.LOG");
    auto seconds = [](const os::FILETIME& t) {
        // FILETIME counts 100-nanosecond ticks in two 32-bit halves. The high half is shifted up
        // before the halves are joined.
        std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        return static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600ll;  // to seconds since 1970
    };
    std::int64_t now = std::time(nullptr);
    // The file was made in SetUp, so both of its times must lie within a minute of now.
    EXPECT_NEAR(seconds(data.ftLastWriteTime), now, 60);
    EXPECT_NEAR(seconds(data.ftCreationTime), now, 60);
    EXPECT_TRUE(os::FindClose(search));

    search = os::FindFirstFileW(L"C:\\TPN\\log\\Archive", &data);
    ASSERT_NE(search, os::INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, os::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(os::FindClose(search));
}

// Once FindClose has run, the handle is rejected both for further searching and for a second
// close.
TEST_F(FileSystemSearch, AClosedSearchIsNoLongerAHandle) {
    os::WIN32_FIND_DATAW data;
    os::HANDLE search = os::FindFirstFileW(L"C:\\TPN\\log\\*", &data);
    ASSERT_NE(search, os::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(os::FindClose(search));
    EXPECT_FALSE(os::FindNextFileW(search, &data));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(os::FindClose(search));
}

}  // namespace
