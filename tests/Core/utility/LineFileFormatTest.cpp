// The record line format shared by the watcher (writing) and the tray (reading).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility/LineFields.h"
#include "utility/StringConversion.h"

namespace {

struct RecordLine {
    std::vector<std::wstring> written;
    std::wstring line;
    std::vector<std::wstring> read;
};
void PrintTo(const RecordLine& record, std::ostream* out) { *out << vq::wideToUtf8(record.line); }

class LineFileFormatTest : public ::testing::TestWithParam<RecordLine> {};

TEST_P(LineFileFormatTest, JoinsToTheLineAndSplitsBackToTheFieldsRead) {
    std::wstring line = L"stale";
    vq::joinFields(GetParam().written, line);
    EXPECT_EQ(line, GetParam().line);
    std::vector<std::wstring> fields = {L"kept"};
    vq::splitFields(line, fields);
    std::vector<std::wstring> expected = {L"kept"};
    expected.insert(expected.end(), GetParam().read.begin(), GetParam().read.end());
    EXPECT_EQ(fields, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, LineFileFormatTest,
    ::testing::Values(
        // An empty field is written as one space and read back as that space.
        RecordLine{{L"a", L"", L"b,c", L"d"}, L"a, ,b,,c,d", {L"a", L" ", L"b,c", L"d"}},
        // A comma at the start of a field goes to the field before.
        RecordLine{{L"a", L",b"}, L"a,,,b", {L"a,", L"b"}},
        RecordLine{{L"a,,b", L"x"}, L"a,,,,b,x", {L"a,,b", L"x"}},
        RecordLine{{L"end,", L"z"}, L"end,,,z", {L"end,", L"z"}},
        RecordLine{{L"", L""}, L" , ", {L" ", L" "}},
        RecordLine{{L"no commas here"}, L"no commas here", {L"no commas here"}},
        // No fields give the empty line, which reads as one empty field.
        RecordLine{{}, L"", {L""}}));

TEST(LineFileFormat, EscapeDoublesEachCommaOnce) {
    std::wstring field = L",a,,b,";
    vq::escapeField(field);
    EXPECT_EQ(field, L",,a,,,,b,,");
}

TEST(LineFileFormat, RecordIsItsFourFieldsJoined) {
    std::wstring line;
    vq::formatUIEventRecord(L"2009-06-01 10:00", L"", L"Blocked a, b", L"C:\\X.EXE", line);
    EXPECT_EQ(line, L"2009-06-01 10:00, ,Blocked a,, b,C:\\X.EXE");
}

}  // namespace
