/*
 * Checks the stamped log line: a prefix of month/day/year and time, process id and thread id in
 * hex, then the text as UTF-8 followed by an empty line. It also checks that VQ_CATCH_ALL writes
 * such a line to std::cerr. The fixture pins the time zone and the wall clock before each test and
 * releases both afterwards, so prefix() can rebuild the exact expected stamp. One test drops the
 * pinned clock to check only the shape.
 */
#include "utility/StampedLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <regex>
#include <sstream>

#include "os/Errors.h"
#include "os/System.h"
#include "utility/CatchAll.h"

namespace {

// Lower-case hex with no 0x and no leading zeros, the form the regex below accepts as [0-9a-f]+.
std::string hex(unsigned value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

class StampedLine : public ::testing::Test {
protected:
    void SetUp() override {
        // With TZ at UTC the local time written equals the pinned UTC clock, so the expected stamp
        // does not depend on the host's zone.
        setenv("TZ", "UTC0", 1);
        os::setWallClockSource([] { return std::int64_t(1231149723700); });  // 2009-01-05 10:02:03.7
    }
    void TearDown() override {
        // Clearing the source returns the real clock, so later tests in the process are not
        // pinned.
        os::setWallClockSource(nullptr);
        unsetenv("TZ");
    }
    // The pinned clock carries 700 ms, yet the stamp shows second 03, not 04: the fraction is
    // dropped, not rounded.
    std::string prefix() const {
        return "[01/05/09:10:02:03 PID:0x" + hex(os::GetCurrentProcessId()) + " TID:0x" +
               hex(os::GetCurrentThreadId()) + " ] ";
    }
};

TEST_F(StampedLine, FallbackLineHasDateTimeIdsTextAndAnEmptyLine) {
    std::ostringstream stream;
    vq::writeFallbackLogLine(L"Logger failed", stream);
    EXPECT_EQ(stream.str(), prefix() + "Logger failed\n\n");
}

TEST_F(StampedLine, TextIsWrittenAsUtf8) {
    std::ostringstream stream;
    // Each wide character becomes its UTF-8 bytes: U+00E9 is C3 A9 and U+20AC is E2 82 AC.
    vq::writeStampedLine(L"Donn\x00e9" L"es \x20ac", stream);
    EXPECT_EQ(stream.str(), prefix() + "Donn\xC3\xA9" "es \xE2\x82\xAC\n\n");
    std::ostringstream empty;
    // A null text still writes the full prefix and both line breaks.
    vq::writeFallbackLogLine(nullptr, empty);
    EXPECT_EQ(empty.str(), prefix() + "\n\n");
}

TEST_F(StampedLine, RealClockGivesTheSameShape) {
    os::setWallClockSource(nullptr);
    std::ostringstream stream;
    vq::writeFallbackLogLine(L"x", stream);
    EXPECT_TRUE(std::regex_match(stream.str(),
                                 std::regex(R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d PID:0x[0-9a-f]+ TID:0x[0-9a-f]+ \] x\n\n)")))
        << stream.str();
}

// A function that must not let an exception escape.
bool guardedOperation(bool fail) {
    // VQ_CATCH_ALL stands after the try block as its handlers, so a thrown exception is reported
    // and control falls through to return false.
    try {
        if (fail) throw std::runtime_error("failure");
        return true;
    }
    VQ_CATCH_ALL
    return false;
}

TEST_F(StampedLine, CatchAllWritesTheLocationAndReturnsTheFailureValue) {
    std::ostringstream captured;
    // Captures std::cerr. It is restored right after the calls so that cerr never keeps a buffer
    // from this scope once that buffer is gone.
    std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
    // The report ends with the thread's last error code and its system text, so a known code is
    // set before the calls.
    os::SetLastError(5);
    const bool succeeded = guardedOperation(false);
    const bool failed = guardedOperation(true);
    std::cerr.rdbuf(previous);

    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(failed);
    const std::string text = captured.str();
    // rfind with position 0 matches only at the start, so the report must begin with the stamp.
    EXPECT_EQ(text.rfind(prefix() + "An exception occurred in \n", 0), 0u) << text;
    EXPECT_NE(text.find("StampedLineTest.cpp on line #"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\n(5) Access is denied.\r\n\n\n"), std::string::npos) << text;
}

}  // namespace
