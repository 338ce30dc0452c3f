// The tray's end of the user-interface channel against real client processes (the pipe peer
// program playing the agent), each test in a machine of its own.
#include "utility/NamedPipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "NamedPipeReader.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/System.h"
#include "peers/PipePeer/PipePattern.h"
#include "support/PipePeerProcess.h"
#include "support/TemporaryMachine.h"
#include "support/TimeFactor.h"
#include "utility/LogCapture.h"
#include "utility/StringConversion.h"
#include "utility/UniqueId.h"

namespace {

using namespace testsupport;

constexpr std::uint32_t READER_BUFFER_SIZE = 128 * 1024;
// The pipe's waits for its peer are budgets the test gives the pipe. No test counts on its peer
// keeping pace, so every budget is long against a peer's step and scaled by the time factor: the
// product's own where no wait runs out, and a shorter one, about half a second on a quiet machine,
// where a test waits one out (a silent or stalled client) and the next client must still be served.
const std::uint32_t POLL_BUDGET = scaledPolls(vq::BYTE_WAIT_MAX_POLLS);
const std::uint32_t SHORT_POLL_BUDGET = scaledPolls(250);
const std::string ACKNOWLEDGEMENT("O\0K\0", 4);

bool startsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

class NamedPipeTest : public ::testing::Test {
protected:
    NamedPipeTest() { machine.letOtherAccountsEnter(); }

    // The agent's side of one delivery: wait for the instance, connect, write the message, read the
    // tray's word, answer with its own, close.
    std::vector<std::string> agentDelivering(const std::string& message) const {
        return {"wait:" + name + ":20000", "open:" + name, "write:" + message, "read:16", "writeutf16:OK", "close"};
    }

    // A well-behaved agent delivers a message: the pipe listens again after whatever came before.
    void expectDelivery(vq::NamedPipe& pipe, const std::string& message) {
        NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
        PipePeerProcess agent(agentDelivering(message));
        ReadOutcome read = reader.outcome();
        EXPECT_TRUE(read.result) << vq::wideToUtf8(read.errorText);
        EXPECT_EQ(read.bytes(), message);
        EXPECT_EQ(read.errorText, L"");
        EXPECT_EQ(agent.waitForExit(), 0);
    }

    // The records logged at this level and category.
    std::vector<std::wstring> logged(std::uint32_t levelWord) const {
        std::vector<std::wstring> messages;
        for (const vq::CapturedRecord& record : capture.records())
            if (record.levelWord == levelWord && record.categoryWord == 0) messages.push_back(record.message);
        return messages;
    }

    TemporaryMachine machine;
    vq::LogCapture capture;
    const std::wstring id = vq::generateUniqueId();
    const std::string name = vq::wideToUtf8(id);
    const std::wstring path = vq::PIPE_PATH_PREFIX + id;
};

TEST_F(NamedPipeTest, DeliversOneMessagePerConnectionWithTheAcknowledgementBothWays) {
    vq::NamedPipe pipe(true, POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    for (const std::string message : {"first message", "second"}) {
        NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
        PipePeerProcess agent(agentDelivering(message));
        ReadOutcome read = reader.outcome();
        EXPECT_TRUE(read.result);
        EXPECT_EQ(read.bytes(), message);
        EXPECT_EQ(read.size, READER_BUFFER_SIZE);
        EXPECT_EQ(read.buffer.get(), reader.initialBuffer().get()) << "a message that fits keeps the buffer";
        EXPECT_EQ(read.errorText, L"");
        EXPECT_EQ(agent.nextLine(), "wait 0");
        EXPECT_EQ(agent.nextLine(), "open 0");
        EXPECT_EQ(agent.nextLine(), "write 0 " + std::to_string(message.size()));
        EXPECT_EQ(agent.nextLine(), "read 0 4 " + ACKNOWLEDGEMENT);
        EXPECT_EQ(agent.nextLine(), "writeutf16 0 4");
        EXPECT_EQ(agent.waitForExit(), 0);
    }
}

TEST_F(NamedPipeTest, MessageLargerThanTheBufferGrowsItToExactlyItsSize) {
    constexpr std::uint32_t MESSAGE_SIZE = 200 * 1024;
    vq::NamedPipe pipe(true, POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
    PipePeerProcess agent({"open:" + name, "writebig:" + std::to_string(MESSAGE_SIZE), "read:4", "writeutf16:OK"});
    ReadOutcome read = reader.outcome();
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.size, 204800u);
    EXPECT_EQ(read.bytesRead, MESSAGE_SIZE);
    EXPECT_NE(read.buffer.get(), reader.initialBuffer().get());
    const std::vector<char> expected = pipePattern(MESSAGE_SIZE);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.bytes().begin()));
    EXPECT_EQ(agent.waitForExit(), 0);
}

struct BadAcknowledgement {
    const char* what;
    std::vector<std::string> afterMessage;  // the client's steps once its message is written
    const wchar_t* errorText;               // what Read reports, up to the system's text
};
void PrintTo(const BadAcknowledgement& client, std::ostream* out) { *out << client.what; }

class NamedPipeBadAcknowledgementTest : public NamedPipeTest,
                                        public ::testing::WithParamInterface<BadAcknowledgement> {};

TEST_P(NamedPipeBadAcknowledgementTest, MessageIsStillDeliveredAndThePipeListensAgain) {
    vq::NamedPipe pipe(true, SHORT_POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    {
        // The message waits before the reader starts, so only the acknowledgement is timed.
        std::vector<std::string> steps = {"open:" + name, "write:alert", "pause"};
        steps.insert(steps.end(), GetParam().afterMessage.begin(), GetParam().afterMessage.end());
        PipePeerProcess agent(steps);
        ASSERT_EQ(agent.nextLine(), "open 0");
        ASSERT_EQ(agent.nextLine(), "write 0 5");
        ASSERT_EQ(agent.nextLine(), "pause 0");
        NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
        agent.resume();
        ReadOutcome read = reader.outcome();
        EXPECT_TRUE(read.result);
        EXPECT_EQ(read.bytes(), "alert");
        EXPECT_TRUE(startsWith(read.errorText, GetParam().errorText)) << vq::wideToUtf8(read.errorText);
    }
    expectDelivery(pipe, "next");
}

INSTANTIATE_TEST_SUITE_P(
    Clients, NamedPipeBadAcknowledgementTest,
    ::testing::Values(
        BadAcknowledgement{"ClosesWithoutAcknowledging", {"close"}, L"ReadAck: Peek named pipe timeout. "},
        BadAcknowledgement{"AnswersNo", {"read:4", "writeutf16:NO", "pause"}, L"NamedPipe: read ack not valid."},
        // Neither reads the tray's word nor answers nor closes: the bounded waits free the reader.
        BadAcknowledgement{"StallsAfterItsMessage", {"pause"},
                           L"ReadAck: Peek named pipe timeout. (1460) This operation returned because the timeout "
                           L"period expired.\r\n"}),
    [](const ::testing::TestParamInfo<BadAcknowledgement>& info) { return std::string(info.param.what); });

TEST_F(NamedPipeTest, ClientThatWritesNothingFreesThePipeAfterThePollBudget) {
    vq::NamedPipe pipe(true, SHORT_POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    {
        NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
        PipePeerProcess silent({"open:" + name, "pause"});
        ReadOutcome read = reader.outcome();
        EXPECT_FALSE(read.result);
        EXPECT_EQ(read.bytesRead, 0u);
        // Every peek succeeded, so only the time-out's own code tells the reason.
        EXPECT_EQ(read.errorText, L"Reed: Peek named pipe timeout. (1460) This operation returned because the timeout "
                                  L"period expired.\r\n");
        EXPECT_EQ(read.lastError, os::ERROR_TIMEOUT);
    }
    expectDelivery(pipe, "after the silent one");
}

TEST_F(NamedPipeTest, AFailedReadOfTheMessageGivesNoTextAndThePipeListensAgain) {
    vq::NamedPipe pipe(true, POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    {
        PipePeerProcess agent({"open:" + name, "write:alert", "read:4"});
        EXPECT_EQ(agent.nextLine(), "open 0");
        EXPECT_EQ(agent.nextLine(), "write 0 5");
        // The message waits; a buffer the system cannot write into makes its read fail.
        boost::shared_array<std::uint8_t> unwritable;
        std::uint32_t size = 64;
        std::uint32_t bytesRead = 1;
        std::wstring errorText = L"from an earlier read";
        EXPECT_FALSE(pipe.Read(unwritable, size, bytesRead, &errorText));
        EXPECT_EQ(os::GetLastError(), os::ERROR_NOACCESS) << "the read's own code, for the reader's log";
        EXPECT_EQ(bytesRead, 0u);
        EXPECT_EQ(errorText, L"from an earlier read");
        EXPECT_EQ(agent.nextLine(), "read " + std::to_string(os::ERROR_BROKEN_PIPE) + " 0") << "no acknowledgement";
    }
    expectDelivery(pipe, "after the failed read");
}

TEST_F(NamedPipeTest, ClientOfAnotherAccountIsDisconnectedUnread) {
    if (geteuid() != 0) GTEST_SKIP() << "a client of another account needs a test run as root";
    vq::NamedPipe pipe(true, POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    {
        // Its message waits in the pipe before the tray reads.
        PipePeerProcess intruder({"open:" + name, "write:forged", "pause", "read:4"}, true);
        EXPECT_EQ(intruder.nextLine(), "open 0");
        EXPECT_EQ(intruder.nextLine(), "write 0 6");
        EXPECT_EQ(intruder.nextLine(), "pause 0");
        NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
        ReadOutcome read = reader.outcome();
        EXPECT_FALSE(read.result);
        EXPECT_EQ(read.bytesRead, 0u);
        EXPECT_EQ(read.lastError, os::ERROR_ACCESS_DENIED);
        const std::wstring refusal =
            L"NamedPipe: refused a client of account 65534, process " + std::to_wstring(intruder.pid());
        EXPECT_EQ(read.errorText, refusal);
        EXPECT_EQ(logged(vq::LOG_WARNING | vq::LOG_UI_COMM), std::vector<std::wstring>({refusal}));
        // No acknowledgement: the connection was ended.
        intruder.resume();
        EXPECT_EQ(intruder.nextLine(), "read " + std::to_string(os::ERROR_BROKEN_PIPE) + " 0");
    }
    expectDelivery(pipe, "from the agent");
}

TEST_F(NamedPipeTest, FailureToCreateThePipeAgainAfterABadAcknowledgementIsLogged) {
    vq::NamedPipe pipe(true, POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    PipePeerProcess agent({"open:" + name, "write:alert", "pause", "read:4", "writeutf16:NO"});
    ASSERT_EQ(agent.nextLine(), "open 0");
    ASSERT_EQ(agent.nextLine(), "write 0 5");
    ASSERT_EQ(agent.nextLine(), "pause 0");
    // The connection stands and its message waits, but no pipe of the machine can be made any more.
    std::filesystem::rename(machine.hostPath("pipes"), machine.hostPath("pipes.gone"));
    machine.createFile("pipes", "not a folder");
    NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
    agent.resume();

    ReadOutcome read = reader.outcome();
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.bytes(), "alert");
    EXPECT_EQ(read.errorText, L"NamedPipe: read ack not valid.");
    const std::vector<std::wstring> severe = logged(vq::LOG_SEVERE | vq::LOG_UI_COMM);
    ASSERT_EQ(severe.size(), 1u);
    EXPECT_TRUE(startsWith(severe[0], L"Failed to create UI Channel again: (")) << vq::wideToUtf8(severe[0]);
}

TEST_F(NamedPipeTest, SecondServerOfTheSameNameFails) {
    PipePeerProcess otherTray({"create:" + name, "pause"});
    ASSERT_EQ(otherTray.nextLine(), "create 0");
    vq::NamedPipe pipe(true);
    EXPECT_FALSE(pipe.Create(path));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
}

TEST_F(NamedPipeTest, InboundPipeReadsWithoutAcknowledging) {
    vq::NamedPipe pipe(false, POLL_BUDGET);
    ASSERT_TRUE(pipe.Create(path));
    NamedPipeReader reader(pipe, path, READER_BUFFER_SIZE);
    os::HANDLE client = os::CreateFileW(path.c_str(), vq::PIPE_CLIENT_ACCESS_NOT_ACKNOWLEDGED, 0, nullptr,
                                        os::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, os::INVALID_HANDLE_VALUE);
    const std::string message = "one way";
    os::DWORD written = 0;
    EXPECT_TRUE(os::WriteFile(client, message.data(), static_cast<os::DWORD>(message.size()), &written, nullptr));
    // The reader does not wait for an answer the client never sends.
    ReadOutcome read = reader.outcome();
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.bytes(), message);
    EXPECT_EQ(read.errorText, L"");
    os::CloseHandle(client);
}

}  // namespace
