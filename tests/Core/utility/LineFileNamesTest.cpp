// Names of the event-log files: the path a log name leads to, and the name a listed file gives back.
#include <gtest/gtest.h>

#include <string>

#include "utility/LogFileNames.h"
#include "utility/StringConversion.h"

namespace {

const std::wstring LOG_FOLDER = L"C:\\ProgramData\\KWZ TPN\\TPN\\log";

// getLogFilePath joins folder, kind prefix, name and extension. Dots inside a name, spaces and
// characters beyond ASCII are accepted.
TEST(LineFileNames, PathOfAPlainNameIsItsFileInTheLogFolder) {
    for (const std::wstring name : {L"jsmith", L"john.smith", L"DOMAIN user", L"j\u00F6rg"}) {
        std::wstring path;
        EXPECT_TRUE(vq::getLogFilePath(LOG_FOLDER, vq::UI_EVENT_FILE_KIND, vq::LOG_FILE_EXTENSION, name, path));
        EXPECT_EQ(path, LOG_FOLDER + L"\\UIEvent_" + name + L".log");
    }
}

class LineFileRefusedNameTest : public ::testing::TestWithParam<std::wstring> {};

// A refused name also clears the output, so a stale path never survives the call. getLogFilePath
// and isPlainLogName must agree on each case.
TEST_P(LineFileRefusedNameTest, GivesNoPath) {
    std::wstring path = L"stale";
    EXPECT_FALSE(vq::getLogFilePath(LOG_FOLDER, vq::UI_EVENT_FILE_KIND, vq::LOG_FILE_EXTENSION, GetParam(), path));
    EXPECT_EQ(path, L"");
    EXPECT_FALSE(vq::isPlainLogName(GetParam()));
}

// The cases cover empty and dot names, both slashes, drive or stream colons, wildcards, a double
// dot inside a name, an embedded NUL, control characters, DEL and U+0085.
INSTANTIATE_TEST_SUITE_P(Names, LineFileRefusedNameTest,
                         ::testing::Values(L"", L".", L"..", L"x\\..\\..\\Windows\\y", L"..\\up", L"a/b", L"C:",
                                           L"a:stream", L"*", L"user?", L"a..b", std::wstring(L"nul\0x", 5),
                                           L"tab\there", L"line\nbreak", L"del\x7F", L"c1\x85"),
                         [](const ::testing::TestParamInfo<std::wstring>& info) {
                             // The names come from the index because gtest accepts only letters,
                             // digits and underscores in test names.
                             return "Case" + std::to_string(info.index);
                         });

// composeLogFileName appends to the text it is given, here the folder and a backslash.
// parseLogFileName returns the part between prefix and extension. It fails, leaving the output
// unchanged, when that part is empty.
TEST(LineFileNames, ListingPatternAndNamesOfListedFiles) {
    std::wstring pattern = LOG_FOLDER + L"\\";
    vq::composeLogFileName(vq::UI_EVENT_FILE_KIND, vq::LOG_FILE_EXTENSION, vq::ANY_LOG_NAME, pattern);
    EXPECT_EQ(pattern, LOG_FOLDER + L"\\UIEvent_*.log");

    std::wstring name = L"unchanged";
    EXPECT_TRUE(vq::parseLogFileName(L"UIEvent_jsmith.log", name));
    EXPECT_EQ(name, L"jsmith");
    EXPECT_TRUE(vq::parseLogFileName(L"UIEvent_a.log", name));
    EXPECT_EQ(name, L"a");
    name = L"unchanged";
    EXPECT_FALSE(vq::parseLogFileName(L"UIEvent_.log", name));
    EXPECT_EQ(name, L"unchanged");
}

}  // namespace
