// Reading the event-log files as the watcher leaves them: UTF-16LE lines ended by "\r\n", oldest
// first, in the log folder of a throw-away machine.
#include "utility/LineFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/OwnedHandle.h"
#include "support/TemporaryMachine.h"
#include "utility/LineFields.h"
#include "utility/StringConversion.h"

namespace {

using namespace testsupport;

// The same folder as seen inside the machine and on the host. writeLog writes through the host
// path, and the readers open the machine path.
const std::wstring LOG_FOLDER = L"C:\\ProgramData\\KWZ TPN\\TPN\\log";
const std::string LOG_FOLDER_ON_HOST = "drive_c/ProgramData/KWZ TPN/TPN/log";
// Written ahead of the text only where a test passes it as writeLog's start.
const std::string BYTE_ORDER_MARK("\xFF\xFE", 2);

std::vector<std::wstring> numberedLines(int count) {
    std::vector<std::wstring> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(L"line " + std::to_wstring(i));
    return lines;
}

class LineFileTest : public ::testing::Test {
protected:
    // The file of the user's log: the lines oldest first, each with its line end, then `tail`.
    void writeLog(const std::vector<std::wstring>& lines, const std::wstring& tail = std::wstring(),
                  const std::string& start = std::string()) const {
        std::wstring text;
        for (const std::wstring& line : lines) text += line + L"\r\n";
        machine.createFile(LOG_FOLDER_ON_HOST + "/UIEvent_jsmith.log", start + os::toUtf16le(text + tail));
    }

    // Every line an iteration yields, newest first.
    static std::vector<std::wstring> linesOf(vq::LineFile& file) {
        std::vector<std::wstring> lines;
        std::wstring line;
        for (bool more = file.firstLine(line); more; more = file.nextLine(line)) lines.push_back(line);
        return lines;
    }

    TemporaryMachine machine;
};

// Records written with formatUIEventRecord come back newest first through firstRecord and
// nextRecord. An empty field reads as one space, a comma inside a field survives, and a character
// outside the BMP round-trips.
TEST_F(LineFileTest, RecordsComeNewestFirstWithTheFieldsAsWritten) {
    std::vector<std::wstring> lines(3);
    vq::formatUIEventRecord(L"1", L"", L"first, with comma", L"a", lines[0]);
    vq::formatUIEventRecord(L"2", L",lead", L"x", L"b", lines[1]);
    vq::formatUIEventRecord(L"3", L"\u00E9t\u00E9 \U0001F600", L"y", L"c", lines[2]);
    writeLog(lines);

    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 0);
    ASSERT_TRUE(log.load());
    std::wstring f1, f2, f3, f4;
    ASSERT_TRUE(log.firstRecord(f1, f2, f3, f4));
    EXPECT_EQ(std::vector<std::wstring>({f1, f2, f3, f4}),
              std::vector<std::wstring>({L"3", L"\u00E9t\u00E9 \U0001F600", L"y", L"c"}));
    ASSERT_TRUE(log.nextRecord(f1, f2, f3, f4));
    // The leading comma of the second field belongs to the first when read back.
    EXPECT_EQ(std::vector<std::wstring>({f1, f2, f3, f4}), std::vector<std::wstring>({L"2,", L"lead", L"x", L"b"}));
    ASSERT_TRUE(log.nextRecord(f1, f2, f3, f4));
    EXPECT_EQ(std::vector<std::wstring>({f1, f2, f3, f4}),
              std::vector<std::wstring>({L"1", L" ", L"first, with comma", L"a"}));
    EXPECT_FALSE(log.nextRecord(f1, f2, f3, f4));
}

// Reading stops at the first line that does not give four fields, even though an older line is
// well formed.
TEST_F(LineFileTest, LineOfFewerThanFourFieldsEndsTheRecords) {
    writeLog({L"old,er,rec,ord", L"only,three,fields", L"new,est,rec,ord"});
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 0);
    ASSERT_TRUE(log.load());
    std::wstring f1, f2, f3, f4;
    EXPECT_TRUE(log.firstRecord(f1, f2, f3, f4));
    EXPECT_EQ(f1, L"new");
    EXPECT_FALSE(log.nextRecord(f1, f2, f3, f4));
}

// The byte order mark is not part of the first line, and the unfinished tail is left out of
// iteration. readAll returns the text including that tail.
TEST_F(LineFileTest, ByteOrderMarkIsSkippedAndALineWithoutItsEndIsLeftOut) {
    writeLog({L"first", L"", L"third"}, L"being writ", BYTE_ORDER_MARK);
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 0);
    ASSERT_TRUE(log.load());
    EXPECT_EQ(linesOf(log), std::vector<std::wstring>({L"third", L"", L"first"}));
    std::wstring text;
    EXPECT_TRUE(log.readAll(text));
    EXPECT_EQ(text, L"first\r\n\r\nthird\r\nbeing writ");
}

TEST_F(LineFileTest, FileOfSeveralChunksReadsWholeEvenWhereACharacterStraddlesTwo) {
    // The first line puts the two units of U+1F600 on both sides of the first chunk's end; the three
    // lines take 2500 units with their line ends.
    const std::size_t unitsBeforeBoundary = vq::LINE_FILE_READ_CHUNK / 2 - 1;
    // With 2056-byte chunks, 1027 x's fill units 0 to 1026. The pair then takes units 1027 and
    // 1028, and the first chunk ends between them.
    const std::vector<std::wstring> lines = {std::wstring(unitsBeforeBoundary, L'x') + L"\U0001F600",
                                             std::wstring(1000, L'a'), std::wstring(465, L'z')};
    writeLog(lines);
    std::wstring expectedText;
    for (const std::wstring& line : lines) expectedText += line + L"\r\n";
    // The lines take 1031 + 1002 + 467 = 2500 units, which is 5000 bytes and needs three reads.
    ASSERT_EQ(os::toUtf16le(expectedText).size(), 5000u) << "three chunks: 2056, 2056 and 888 bytes";

    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 0);
    ASSERT_TRUE(log.load());
    EXPECT_EQ(linesOf(log), std::vector<std::wstring>({lines[2], lines[1], lines[0]}));
}

// A maximum of 4 limits each iteration to the four newest lines. A maximum of 0 yields all ten.
TEST_F(LineFileTest, IterationYieldsAtMostTheNewestMaximumLines) {
    writeLog(numberedLines(10));
    vq::UIEventLogFile limited(LOG_FOLDER, L"jsmith", 4);
    ASSERT_TRUE(limited.load());
    EXPECT_EQ(linesOf(limited), std::vector<std::wstring>({L"line 10", L"line 9", L"line 8", L"line 7"}));
    // A new iteration starts over.
    EXPECT_EQ(linesOf(limited).size(), 4u);

    vq::UIEventLogFile all(LOG_FOLDER, L"jsmith", 0);
    ASSERT_TRUE(all.load());
    std::vector<std::wstring> expected = numberedLines(10);
    EXPECT_EQ(linesOf(all), std::vector<std::wstring>(expected.rbegin(), expected.rend()));
}

// A missing file in an existing folder loads as an empty log with no lines, but a missing folder
// makes load fail.
TEST_F(LineFileTest, MissingFileIsAnEmptyLogButAMissingFolderFails) {
    machine.createFolder(LOG_FOLDER_ON_HOST);
    vq::UIEventLogFile missingFile(LOG_FOLDER, L"nobody", 0);
    EXPECT_TRUE(missingFile.load());
    std::wstring line;
    EXPECT_FALSE(missingFile.firstLine(line));

    vq::UIEventLogFile missingFolder(LOG_FOLDER + L"\\gone", L"nobody", 0);
    EXPECT_FALSE(missingFolder.load());
}

// While another handle has the file open for appending and shares only reading, load fails and no
// line is available.
TEST_F(LineFileTest, FileHeldByTheWriterCannotBeLoaded) {
    writeLog(numberedLines(2));
    const std::wstring path = LOG_FOLDER + L"\\UIEvent_jsmith.log";
    // As the watcher appends a line.
    OwnedHandle writer(os::CreateFileW(path.c_str(), os::FILE_APPEND_DATA, os::FILE_SHARE_READ, nullptr,
                                       os::OPEN_ALWAYS, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(writer.get(), os::INVALID_HANDLE_VALUE);
    vq::UIEventLogFile log(LOG_FOLDER, L"jsmith", 0);
    EXPECT_FALSE(log.load());
    std::wstring line;
    EXPECT_FALSE(log.firstLine(line));

    // Once that handle is released, the same object loads and yields lines.
    writer.reset();
    EXPECT_TRUE(log.load());
    EXPECT_TRUE(log.firstLine(line));
}

// The name is refused before any file is opened, so load fails and no line is available. A
// LineFile made with only a maximum has no path, and readAll fails.
TEST_F(LineFileTest, RefusedNameOrNoPathCannotBeLoaded) {
    writeLog(numberedLines(1));
    // Without the check this name would lead from the folder "sub" back to the user's log.
    vq::UIEventLogFile escaping(LOG_FOLDER + L"\\sub", L"x\\..\\..\\UIEvent_jsmith", 0);
    EXPECT_FALSE(escaping.load());
    std::wstring line;
    EXPECT_FALSE(escaping.firstLine(line));
    vq::LineFile withoutPath(0);
    std::wstring text;
    EXPECT_FALSE(withoutPath.readAll(text));
}

}  // namespace
