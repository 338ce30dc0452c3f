// The tray program's channel: its name, its server end, and the wake-up at exit, where the tray
// connects to its own channel so that the reader's wait for a client returns.
#include "utility/UIChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "NamedPipeReader.h"
#include "os/Errors.h"
#include "os/Pipes.h"
#include "os/System.h"
#include "support/TemporaryMachine.h"
#include "utility/LogCapture.h"
#include "utility/StringConversion.h"
#include "utility/UniqueId.h"

namespace {

using namespace testsupport;

// Buffer size handed to the reader, 128 KiB.
constexpr std::uint32_t READER_BUFFER_SIZE = 128 * 1024;

// rfind from position 0 can match only at the start, so this is a prefix test.
bool startsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

class UiChannelTest : public ::testing::Test {
protected:
    // The one message logged, at FINEST and UI_COMM.
    std::wstring loggedFailure() const {
        // If the count is not exactly one, the count itself is returned as the message, so the
        // failing expectation shows it instead of indexing a missing record.
        const std::vector<vq::CapturedRecord> records = capture.records();
        if (records.size() != 1) return L"records logged: " + std::to_wstring(records.size());
        // The level word must carry both the FINEST level and the UI_COMM category bits.
        EXPECT_EQ(records[0].levelWord, vq::LOG_FINEST | vq::LOG_UI_COMM);
        return records[0].message;
    }

    TemporaryMachine machine;
    vq::LogCapture capture;
    // A fresh id per test gives each test its own pipe name.
    const std::wstring name = vq::generateUniqueId();
};

TEST_F(UiChannelTest, WithoutANameNeitherServerNorClientIsMade) {
    vq::UIChannel channel;
    std::wstring out = L"stale";
    // With no name set, getName still succeeds and writes empty text over "stale".
    EXPECT_TRUE(channel.getName(out));
    EXPECT_EQ(out, L"");
    EXPECT_FALSE(channel.createServer());
    EXPECT_FALSE(channel.openClient());
}

TEST_F(UiChannelTest, ServesThePipeOfItsNameUntilClosed) {
    vq::UIChannel channel;
    ASSERT_TRUE(channel.setName(name));
    std::wstring out;
    EXPECT_TRUE(channel.getName(out));
    EXPECT_EQ(out, name);
    ASSERT_TRUE(channel.createServer());
    const std::wstring path = L"\\\\.\\pipe\\" + name;
    // A zero timeout only asks whether a server instance exists under the path.
    EXPECT_TRUE(os::WaitNamedPipeW(path.c_str(), 0));

    vq::UIChannel rival;
    ASSERT_TRUE(rival.setName(name));
    // A second server on a name already served is refused.
    EXPECT_FALSE(rival.createServer()) << "one instance per name";

    EXPECT_TRUE(channel.close());
    EXPECT_FALSE(os::WaitNamedPipeW(path.c_str(), 0));
    // Once closed, the pipe is gone and the wait fails with ERROR_FILE_NOT_FOUND, which frees the
    // name for the rival.
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(rival.createServer()) << "the name is free again";
}

TEST_F(UiChannelTest, ClientThatCannotOpenTheChannelLogsWhy) {
    vq::UIChannel client;
    ASSERT_TRUE(client.setName(name));
    EXPECT_FALSE(client.openClient());
    // With no server the wait fails with code 2, and the logged text starts with that code.
    EXPECT_TRUE(startsWith(loggedFailure(), L"Failed to wait for pipe while opening UI Channel: (2) "))
        << vq::wideToUtf8(loggedFailure());
}

TEST_F(UiChannelTest, ClientAskingMoreThanTheServerOffersLogsWhy) {
    // An inbound pipe takes no reader; the channel's client reads and writes.
    vq::NamedPipe inbound(false);
    // The client asks to read and write, but this pipe is inbound only, so the open fails with
    // code 5.
    ASSERT_TRUE(inbound.Create(vq::PIPE_PATH_PREFIX + name));
    vq::UIChannel client;
    ASSERT_TRUE(client.setName(name));
    EXPECT_FALSE(client.openClient());
    EXPECT_TRUE(startsWith(loggedFailure(), L"Failed to open UI Channel: (5) ")) << vq::wideToUtf8(loggedFailure());
}

TEST_F(UiChannelTest, WakeUpClientAtExitEndsTheReadersWait) {
    vq::UIChannel channel;
    ASSERT_TRUE(channel.setName(name));
    ASSERT_TRUE(channel.createServer());
    // The reader waits for a client on the channel's server end.
    NamedPipeReader reader(channel.pipe(), vq::PIPE_PATH_PREFIX + name, READER_BUFFER_SIZE);

    vq::UIChannel wakeUp;
    ASSERT_TRUE(wakeUp.setName(name));
    // The wake-up client connects and closes at once without writing, so the reader gets 0 bytes
    // and ERROR_BROKEN_PIPE instead of waiting on.
    ASSERT_TRUE(wakeUp.openClient());
    EXPECT_TRUE(wakeUp.close());

    ReadOutcome read = reader.outcome();
    EXPECT_FALSE(read.result);
    EXPECT_EQ(read.bytesRead, 0u);
    EXPECT_EQ(read.lastError, os::ERROR_BROKEN_PIPE) << vq::wideToUtf8(read.errorText);
}

TEST(UiChannelName, IsTheTimeInSecondsPlusARandomPartUpTo32767) {
    constexpr std::int64_t SECONDS = 1262304000;  // 1 January 2010
    // The clock sits 999 ms past a whole second, so an id of at least SECONDS shows the
    // milliseconds are dropped, not rounded up.
    os::setWallClockSource([] { return SECONDS * 1000 + 999; });
    std::set<std::wstring> seen;
    for (int i = 0; i < 200; ++i) {
        const std::wstring id = vq::generateUniqueId();
        ASSERT_FALSE(id.empty());
        // Only digits are allowed, so std::stoll reads the whole id.
        ASSERT_TRUE(std::all_of(id.begin(), id.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }));
        const std::int64_t value = std::stoll(id);
        EXPECT_GE(value, SECONDS);
        EXPECT_LE(value, SECONDS + vq::UNIQUE_ID_RANDOM_MAX);
        seen.insert(id);
    }
    os::setWallClockSource(nullptr);
    // More than 100 distinct ids out of 200 show that the random part changes between calls.
    EXPECT_GT(seen.size(), 100u) << "the random part varies";
}

}  // namespace
