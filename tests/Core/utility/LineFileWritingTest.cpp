// Writing an event-log file as the watcher does: lines added one by one, the file kept between the
// limit and twice the limit the log was made with, in the log folder of a throw-away machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/Files.h"
#include "os/Text.h"
#include "support/OwnedHandle.h"
#include "support/TemporaryMachine.h"
#include "utility/LineFile.h"

namespace {

using testsupport::OwnedHandle;

// LOG_FOLDER is the path as the log object sees it inside the machine. The two host strings name
// the same folder and file as the test process sees them, so the tests can read the written bytes
// directly.
const std::wstring LOG_FOLDER = L"C:\\logs";
const std::string LOG_FOLDER_ON_HOST = "drive_c/logs";
const std::string FILE_ON_HOST = LOG_FOLDER_ON_HOST + "/UIEvent_jsmith.log";
// The length of 2 is given explicitly so both bytes are kept. Only the tests write this mark, to
// stand for a file that another writer began.
const std::string BYTE_ORDER_MARK("\xFF\xFE", 2);

// The bytes of a file holding the lines, oldest first.
std::string fileOf(const std::vector<std::wstring>& lines) {
    // Each line gets CR LF, then the whole text becomes UTF-16LE with no mark, matching a file the
    // log wrote itself; for example {"1,a,b,c"} is 9 wide characters, 18 bytes.
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\r\n";
    return os::toUtf16le(text);
}

std::vector<std::wstring> numberedLines(int first, int last) {
    std::vector<std::wstring> lines;
    // numberedLines(3, 5) gives "3,a,b,c", "4,a,b,c" and "5,a,b,c"; a first above the last gives
    // an empty list.
    for (int i = first; i <= last; ++i) lines.push_back(std::to_wstring(i) + L",a,b,c");
    return lines;
}

class LineFileWritingTest : public ::testing::Test {
protected:
    // The log folder has to exist before any line is added, because adding does not create
    // folders, as the failure test checks.
    void SetUp() override { machine.createFolder(LOG_FOLDER_ON_HOST); }

    std::string fileContent() const {
        std::ifstream file(machine.hostPath(FILE_ON_HOST), std::ios::binary);
        // Binary mode keeps the CR LF and UTF-16 bytes as they are; a missing file gives an empty
        // string.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool fileExists() const { return std::filesystem::exists(machine.hostPath(FILE_ON_HOST)); }

    // Every line the object holds, newest first.
    static std::vector<std::wstring> linesHeld(vq::LineFile& file) {
        // The limit is cleared first so the walk is not cut short. This changes the object's
        // limit, so a test that keeps adding lines afterwards sets it again.
        file.setMaxLines(0);
        std::vector<std::wstring> lines;
        std::wstring line;
        // firstLine and nextLine return false once no line is left.
        for (bool more = file.firstLine(line); more; more = file.nextLine(line)) lines.push_back(line);
        return lines;
    }

    testsupport::TemporaryMachine machine;
};

TEST_F(LineFileWritingTest, TheFileGrowsToTwiceTheLimitAndIsThenRewrittenWithTheNewestLines) {
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 3);
    ASSERT_TRUE(log.load());
    // After each added line, the lines the file holds.
    const std::vector<std::pair<int, int>> fileAfter = {
        {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {5, 7}, {5, 8}, {5, 9}, {5, 10}, {9, 11},
    };
    for (int added = 1; added <= 11; ++added) {
        ASSERT_TRUE(log.addLine(numberedLines(added, added).front())) << added;
        const auto [oldest, newest] = fileAfter[static_cast<std::size_t>(added - 1)];
        EXPECT_EQ(fileContent(), fileOf(numberedLines(oldest, newest))) << "after line " << added;
    }
    const std::vector<std::wstring> held = numberedLines(9, 11);
    // Only the newest three lines stay held, and linesHeld lists them newest first, so the
    // expected order is reversed.
    EXPECT_EQ(linesHeld(log), std::vector<std::wstring>(held.rbegin(), held.rend()));
}

TEST_F(LineFileWritingTest, ALimitThatTrimsNothingAppendsTheLine) {
    struct Case {
        const char* what;
        std::int32_t maxLines;  // of the requests after the log was made with 2
        std::vector<std::wstring> fileAfterwards;
    } cases[] = {
        {"no limit", 0, numberedLines(1, 5)},
        {"a limit above the lines held", 10, numberedLines(1, 5)},
        {"a limit below them", 1, numberedLines(5, 5)},
    };
    for (const Case& c : cases) {
        // Each case starts from a missing file, so no case sees lines left by the one before.
        std::filesystem::remove(machine.hostPath(FILE_ON_HOST));
        vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 2);
        ASSERT_TRUE(log.load()) << c.what;
        for (const std::wstring& line : numberedLines(1, 4)) ASSERT_TRUE(log.addLine(line)) << c.what;
        log.setMaxLines(c.maxLines);
        EXPECT_TRUE(log.addLine(numberedLines(5, 5).front())) << c.what;
        EXPECT_EQ(fileContent(), fileOf(c.fileAfterwards)) << c.what;
    }
}

TEST_F(LineFileWritingTest, WithoutALimitTheFileIsNeverRewritten) {
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 0);
    ASSERT_TRUE(log.load());
    // With a limit of 0, all 40 lines are appended and no rewrite ever happens.
    for (const std::wstring& line : numberedLines(1, 40)) ASSERT_TRUE(log.addLine(line));
    EXPECT_EQ(fileContent(), fileOf(numberedLines(1, 40)));
}

TEST_F(LineFileWritingTest, AFileLoadedAboveTwiceTheLimitIsRewrittenByTheNextLineWithoutItsUnfinishedEnd) {
    // The file holds 7 whole lines and an eighth with no CR LF.
    machine.createFile(FILE_ON_HOST, fileOf(numberedLines(1, 7)) + os::toUtf16le(L"8,unfinis"));
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 3);
    ASSERT_TRUE(log.load());
    ASSERT_TRUE(log.addLine(L"9,a,b,c"));
    EXPECT_EQ(fileContent(), fileOf({L"6,a,b,c", L"7,a,b,c", L"9,a,b,c"}));
}

TEST_F(LineFileWritingTest, AByteOrderMarkSomeoneElseWroteIsNotALineAndTheWatcherWritesNone) {
    // The mark is followed by one line.
    machine.createFile(FILE_ON_HOST, BYTE_ORDER_MARK + fileOf({L"1,a,b,c"}));
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 1);
    ASSERT_TRUE(log.load());
    ASSERT_TRUE(log.addLine(L"2,a,b,c"));
    EXPECT_EQ(fileContent(), BYTE_ORDER_MARK + fileOf({L"1,a,b,c", L"2,a,b,c"}));
    // A third line passes 2, so the file is rewritten with only the newest line.
    ASSERT_TRUE(log.addLine(L"3,a,b,c"));
    EXPECT_EQ(fileContent(), fileOf({L"3,a,b,c"})) << "the rewrite starts the file without a mark";
}

TEST_F(LineFileWritingTest, ADeletedLogStartsAfreshAndItsOldLinesNeverComeBack) {
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 3);
    ASSERT_TRUE(log.load());
    for (const std::wstring& line : numberedLines(1, 5)) ASSERT_TRUE(log.addLine(line));
    // Deleting removes both the file and the lines the object holds, as the next two checks show.
    EXPECT_TRUE(log.deleteFile());
    EXPECT_FALSE(fileExists());
    EXPECT_TRUE(linesHeld(log).empty());
    log.setMaxLines(3);
    // With the old lines still held, the second line would pass twice the limit and bring line 5 back.
    ASSERT_TRUE(log.addLine(L"a"));
    ASSERT_TRUE(log.addLine(L"b"));
    EXPECT_EQ(fileContent(), fileOf({L"a", L"b"}));

    EXPECT_TRUE(log.deleteFile());
    // Deleting again, when no file exists, still reports success.
    EXPECT_TRUE(log.deleteFile()) << "a file that is gone already";
}

TEST_F(LineFileWritingTest, AddingFailsWhereTheFileCannotBeOpened) {
    vq::UIEventLogFile missingFolder(LOG_FOLDER + L"\\gone", L"jsmith", 3);
    // Adding fails on a missing folder and creates nothing.
    EXPECT_FALSE(missingFolder.addLine(L"x"));
    EXPECT_FALSE(std::filesystem::exists(machine.hostPath(LOG_FOLDER_ON_HOST + "/gone"))) << "no folder is made";

    vq::UIEventLogFile refusedName(LOG_FOLDER, L"..\\jsmith", 3);
    // A name containing "..\\" also makes adding fail.
    EXPECT_FALSE(refusedName.addLine(L"x"));

    // The tray reads the file with read sharing only: neither an append nor a rewrite gets in.
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 1);
    ASSERT_TRUE(log.load());
    ASSERT_TRUE(log.addLine(L"1,a,b,c"));
    const std::wstring path = LOG_FOLDER + L"\\UIEvent_jsmith.log";
    // Opening with read sharing only makes any later open for writing fail while this handle is
    // alive.
    OwnedHandle reader(os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                       os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(reader.get(), os::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(log.addLine(L"2,a,b,c")) << "append";
    EXPECT_FALSE(log.addLine(L"3,a,b,c")) << "rewrite";
    reader.reset();
    EXPECT_EQ(fileContent(), fileOf({L"1,a,b,c"}));
}

}  // namespace
