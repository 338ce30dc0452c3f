// The reader thread's loop over the real channel: what it skips, what it logs, and its stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/reader/DispatcherFixture.h"
#include "frame/FrameMessages.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/System.h"
#include "support/WaitUntil.h"
#include "utility/NamedPipe.h"

namespace traytest {
namespace {

class ReaderThreadTest : public DispatcherFixture {
protected:
    // Until the reader listens again: between two clients the pipe is made anew.
    ::testing::AssertionResult waitForListening() {
        const std::wstring path = std::wstring(vq::PIPE_PATH_PREFIX) + CHANNEL;
        os::DWORD error = 0;
        return testsupport::waitUntil([&] {
            if (os::WaitNamedPipeW(path.c_str(), 100) != os::FALSE) return true;
            error = os::GetLastError();
            return false;
        }, [&] { return "waiting for the channel's pipe fails with " + std::to_string(error); });
    }

    // A client of the channel that writes `bytes` and takes the reader's acknowledgement (none:
    // connects and goes).
    void writeRaw(const std::vector<std::uint8_t>& bytes) {
        const std::wstring path = std::wstring(vq::PIPE_PATH_PREFIX) + CHANNEL;
        // The reader listens again only once it has finished with the client before.
        os::UniqueKernelHandle pipe;
        os::DWORD error = 0;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            if (!os::WaitNamedPipeW(path.c_str(), 100)) {
                error = os::GetLastError();
                return false;
            }
            pipe.reset(os::CreateFileW(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr,
                                       os::OPEN_EXISTING, 0, nullptr));
            error = os::GetLastError();
            return static_cast<bool>(pipe);
        }, [&] { return "connecting to the channel fails with " + std::to_string(error); }));
        os::DWORD written = 0;
        if (bytes.empty()) return;
        EXPECT_TRUE(
            os::WriteFile(pipe.get(), bytes.data(), static_cast<os::DWORD>(bytes.size()), &written, nullptr));
        std::uint8_t ack[vq::ACKNOWLEDGEMENT_SIZE] = {};
        os::DWORD read = 0;
        EXPECT_TRUE(os::ReadFile(pipe.get(), ack, sizeof ack, &read, nullptr));
        EXPECT_EQ(read, sizeof ack);
    }
};

TEST_F(ReaderThreadTest, ShortAndUnreadableMessagesAreSkippedAndTheNextOneIsRead) {
    writeRaw({0x01});
    writeRaw({0xFF, 0xFF, 0x00, 0x00, 0x12});
    // The agent does not wait for a busy channel.
    ASSERT_TRUE(waitForListening());
    deliver("RebootRequiredMsgStruct");
    EXPECT_EQ(frame.take(1), (std::vector<Posted>{{tray::WM_REBOOT_REQUIRED, 0}}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(ReaderThreadTest, AFailedReadIsLoggedAndTheReaderGoesOn) {
    writeRaw({});
    // The reader has done with the silent client once it has logged it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log.lines().empty(); },
                                       [] { return std::string("the tray's log stays empty"); }));
    ASSERT_TRUE(waitForListening());
    deliver("AgentShutdownDetectedMsgStruct");
    EXPECT_EQ(frame.take(1), (std::vector<Posted>{{tray::WM_AGENT_SHUTDOWN_DETECTED, 0}}));
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "UI Channel read error: Error 109: The pipe has been ended.") << "one line, without the text's line end";
}

}  // namespace
}  // namespace traytest
