// Two processes talking over a named pipe: the test process serves, the peer program is the client
// (or a rival server).
#include <unistd.h>

#include <chrono>
#include <future>

#include "peers/PipePeer/PipePattern.h"
#include "support/PipePeerProcess.h"
#include "PipeTestSupport.h"

namespace {

using namespace os;
using namespace testsupport;

// The peer runs its listed steps in order and prints one line per step, giving the step, its
// result code and any counts. "pause" holds it until resume.
TEST_F(PipeTest, OneMessageEachWayWithAcknowledgement) {
    // The peer opens "CHANNEL" while the server made "Channel", so pipe names ignore case.
    auto server = createServer(L"Channel", PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE);
    PipePeerProcess agent({"open:CHANNEL", "write:hello tray", "pause", "read:16", "write:OK", "close"});
    EXPECT_EQ(agent.nextLine(), "open 0");
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(agent.nextLine(), "write 0 10");
    EXPECT_EQ(agent.nextLine(), "pause 0");

    // waitForBytes returns the count waiting, here the 10 bytes of "hello tray".
    EXPECT_EQ(waitForBytes(server.get()), 10u);
    EXPECT_EQ(readBytes(server.get(), 64).bytes, "hello tray");
    EXPECT_EQ(writeText(server.get(), "OK"), 0u);
    // The flush waits for the peer to read, which the paused peer cannot.
    EXPECT_FALSE(FlushNamedPipe(server.get(), 100));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    agent.resume();
    // Once the peer is resumed and reads "OK", the flush can complete.
    EXPECT_TRUE(FlushFileBuffers(server.get()));
    EXPECT_EQ(agent.nextLine(), "read 0 2 OK");

    EXPECT_EQ(agent.nextLine(), "write 0 2");
    EXPECT_EQ(waitForBytes(server.get()), 2u);
    EXPECT_EQ(readBytes(server.get(), 4).bytes, "OK");
    EXPECT_EQ(agent.nextLine(), "close 0");
    EXPECT_EQ(agent.waitForExit(), 0);
    // After the client has closed, the server end can still be disconnected.
    EXPECT_TRUE(DisconnectNamedPipe(server.get()));
}

// Runs the large-message test once for each size listed below.
class PipeLargeMessageTest : public PipeTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(PipeLargeMessageTest, ArrivesWholeAndPeekTellsItsSize) {
    const DWORD size = GetParam();
    auto server = createServer(L"big", PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE);
    PipePeerProcess agent({"open:big", "writebig:" + std::to_string(size), "close"});
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(agent.nextLine(), "open 0");
    EXPECT_EQ(agent.nextLine(), "writebig 0 " + std::to_string(size));

    // The peer writes pipePattern bytes of the given size as one message. The server must see the
    // whole size waiting, then read it in a single call with code 0.
    EXPECT_EQ(waitForBytes(server.get()), size);
    ReadResult read = readBytes(server.get(), size);
    EXPECT_EQ(read.code, 0u);
    ASSERT_EQ(read.bytes.size(), size);
    auto expected = pipePattern(size);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.bytes.begin()));
}

// 204800 and 409600 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, PipeLargeMessageTest, ::testing::Values(200u * 1024u, 400u * 1024u));

TEST_F(PipeTest, MessageTooLargeForThePipeFailsAndThePipeGoesOn) {
    auto server = createServer(L"huge");
    auto client = openClient(L"huge");
    ASSERT_TRUE(connectClient(server.get()));
    // A 64 MiB write is refused with ERROR_NOT_ENOUGH_QUOTA. The preset 1 shows the written count
    // is reset to 0, and the pipe stays usable after the refusal.
    std::vector<char> huge(64u << 20);
    DWORD written = 1;
    EXPECT_FALSE(WriteFile(client.get(), huge.data(), static_cast<DWORD>(huge.size()), &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(writeText(client.get(), "still here"), 0u);
    EXPECT_EQ(readBytes(server.get(), 64).bytes, "still here");
}

TEST_F(PipeTest, ShortReadInMessageModeGivesMoreDataAndKeepsTheRest) {
    auto server = createServer(L"short");
    PipePeerProcess agent({"open:short", "write:first-message", "write:second", "close"});
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(agent.waitForExit(), 0);
    // "first-message" is 13 bytes and "second" 6, so 19 bytes wait in two messages.
    EXPECT_EQ(waitForBytes(server.get()), 19u);

    ReadResult head = readBytes(server.get(), 5);
    EXPECT_EQ(head.code, ERROR_MORE_DATA);
    EXPECT_EQ(head.bytes, "first");
    DWORD total = 0, left = 0;
    // After 5 bytes of the first message are read, 14 wait in all and 8 of them are left of the
    // current message.
    EXPECT_TRUE(PeekNamedPipe(server.get(), nullptr, 0, nullptr, &total, &left));
    EXPECT_EQ(total, 14u);
    EXPECT_EQ(left, 8u);
    ReadResult rest = readBytes(server.get(), 64);
    EXPECT_EQ(rest.code, 0u);
    EXPECT_EQ(rest.bytes, "-message");
    EXPECT_EQ(readBytes(server.get(), 64).bytes, "second");
}

TEST_F(PipeTest, ByteModeRunsMessagesTogether) {
    auto server = createServer(L"bytes", PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE);
    PipePeerProcess agent({"open:bytes", "write:abc", "write:def", "close"});
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(agent.waitForExit(), 0);
    // In byte read mode a read of 4 crosses from "abc" into "def" and succeeds without
    // ERROR_MORE_DATA.
    ReadResult head = readBytes(server.get(), 4);
    EXPECT_EQ(head.code, 0u);
    EXPECT_EQ(head.bytes, "abcd");
    EXPECT_EQ(readBytes(server.get(), 64).bytes, "ef");
}

TEST_F(PipeTest, ServerSeesClosedClientAsBrokenPipe) {
    auto server = createServer(L"gone");
    PipePeerProcess agent({"open:gone", "write:bye", "close"});
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(agent.waitForExit(), 0);

    // What the client wrote before it went is still delivered.
    EXPECT_EQ(readBytes(server.get(), 16).bytes, "bye");
    // Once the delivered bytes are read, reads and peeks report ERROR_BROKEN_PIPE, while writes
    // and a new connect report ERROR_NO_DATA.
    EXPECT_EQ(readBytes(server.get(), 16).code, ERROR_BROKEN_PIPE);
    EXPECT_FALSE(PeekNamedPipe(server.get(), nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_EQ(writeText(server.get(), "ack"), ERROR_NO_DATA);
    EXPECT_FALSE(ConnectNamedPipe(server.get(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);

    // After the disconnect the end is not connected, and it can take the next client.
    EXPECT_TRUE(DisconnectNamedPipe(server.get()));
    EXPECT_EQ(writeText(server.get(), "ack"), ERROR_PIPE_NOT_CONNECTED);
    // The new peer waits up to 20000 ms for the instance before it opens.
    PipePeerProcess next({"wait:gone:20000", "open:gone", "write:again"});
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(readBytes(server.get(), 16).bytes, "again");
}

TEST_F(PipeTest, ClientSeesDisconnectedServerAsBrokenPipe) {
    auto server = createServer(L"dropped");
    PipePeerProcess agent({"open:dropped", "pause", "read:16", "read:16", "write:late"});
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(agent.nextLine(), "open 0");
    EXPECT_EQ(agent.nextLine(), "pause 0");
    // A reply written before the disconnect still reaches the client.
    EXPECT_EQ(writeText(server.get(), "last words"), 0u);
    EXPECT_TRUE(DisconnectNamedPipe(server.get()));
    agent.resume();
    // The first read still gets the 10 bytes written before the disconnect. The read and the write
    // after it fail with the codes the peer prints.
    EXPECT_EQ(agent.nextLine(), "read 0 10 last words");
    EXPECT_EQ(agent.nextLine(), "read 109 0");
    EXPECT_EQ(agent.nextLine(), "write 232 0");
    EXPECT_EQ(agent.waitForExit(), 0);
}

TEST_F(PipeTest, SecondServerOfANameFails) {
    auto server = createServer(L"Single");
    // A second CreateNamedPipeW for a name already served, in any case, fails with
    // ERROR_PIPE_BUSY. FILE_FLAG_FIRST_PIPE_INSTANCE turns that into ERROR_ACCESS_DENIED.
    HANDLE second = CreateNamedPipeW(pipePath(L"SINGLE").c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    HANDLE first = CreateNamedPipeW(pipePath(L"single").c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                    PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr);
    EXPECT_EQ(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // A rival in another process also fails. Once this server is reset, the name can be created
    // again.
    PipePeerProcess rival({"create:single"});
    EXPECT_EQ(rival.nextLine(), "create 5");
    server.reset();
    PipePeerProcess successor({"create:single"});
    EXPECT_EQ(successor.nextLine(), "create 0");
}

TEST_F(PipeTest, ClientFindsNoPipeOrABusyOne) {
    EXPECT_EQ(openError(L"busy"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipeW(pipePath(L"busy").c_str(), 1000));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    auto server = createServer(L"busy", PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 0, 200);
    PipePeerProcess first({"open:busy", "pause"});
    EXPECT_EQ(first.nextLine(), "open 0");
    // An instance with a client opened is busy to other clients, both before and after the server
    // connects it.
    EXPECT_EQ(openError(L"busy"), ERROR_PIPE_BUSY);
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(openError(L"busy"), ERROR_PIPE_BUSY);

    // A wait shorter than the time the instance stays busy ends with ERROR_SEM_TIMEOUT.
    EXPECT_FALSE(WaitNamedPipeW(pipePath(L"busy").c_str(), 50));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    // The server's default time-out of 200 ms.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitNamedPipeW(pipePath(L"busy").c_str(), NMPWAIT_USE_DEFAULT_WAIT));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(PipeTest, WaitingClientGetsTheInstanceOnceTheServerListensAgain) {
    auto server = createServer(L"turn");
    PipePeerProcess first({"open:turn", "pause"});
    ASSERT_TRUE(connectClient(server.get()));
    // The second peer waits up to 20000 ms for the busy instance and opens once the server
    // connects again.
    PipePeerProcess second({"wait:turn:20000", "open:turn", "write:my turn"});

    EXPECT_TRUE(DisconnectNamedPipe(server.get()));
    // Disconnected is not yet listening: clients still find the instance busy.
    EXPECT_EQ(openError(L"turn"), ERROR_PIPE_BUSY);
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(second.nextLine(), "wait 0");
    EXPECT_EQ(second.nextLine(), "open 0");
    EXPECT_EQ(readBytes(server.get(), 16).bytes, "my turn");
}

TEST_F(PipeTest, NameOfAServerThatDiedIsFree) {
    {
        // The peer creates the pipe and pauses. Leaving the scope kills it, and the pipe name must
        // go with it.
        PipePeerProcess crashing({"create:phoenix", "pause"});
        EXPECT_EQ(crashing.nextLine(), "create 0");
        EXPECT_EQ(crashing.nextLine(), "pause 0");
    }  // killed
    EXPECT_EQ(openError(L"phoenix"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipeW(pipePath(L"phoenix").c_str(), 1000));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    auto server = createServer(L"phoenix");
    PipePeerProcess client({"open:phoenix", "write:risen"});
    EXPECT_EQ(client.nextLine(), "open 0");
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(readBytes(server.get(), 16).bytes, "risen");
}

TEST_F(PipeTest, ServerLearnsItsClientsProcessAndAccount) {
    auto server = createServer(L"who");
    PipePeerProcess own({"open:who", "pause"});
    ASSERT_TRUE(connectClient(server.get()));
    // Both outputs are preset, so a call that writes nothing fails the comparisons.
    ULONG processId = 0;
    DWORD userId = 12345;
    EXPECT_TRUE(GetNamedPipeClientProcessId(server.get(), &processId));
    EXPECT_EQ(processId, static_cast<ULONG>(own.pid()));
    EXPECT_TRUE(GetNamedPipeClientUserId(server.get(), &userId));
    EXPECT_EQ(userId, static_cast<DWORD>(geteuid()));
    EXPECT_TRUE(DisconnectNamedPipe(server.get()));
    EXPECT_FALSE(GetNamedPipeClientProcessId(server.get(), &processId));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);

    // The second half needs root, because the peer started with true runs under OTHER_USER_ID.
    if (geteuid() != 0) GTEST_SKIP() << "a client of another account needs a test run as root";
    PipePeerProcess other({"wait:who:20000", "open:who", "pause"}, true);
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(other.nextLine(), "wait 0");
    EXPECT_EQ(other.nextLine(), "open 0");
    EXPECT_TRUE(GetNamedPipeClientProcessId(server.get(), &processId));
    EXPECT_EQ(processId, static_cast<ULONG>(other.pid()));
    EXPECT_TRUE(GetNamedPipeClientUserId(server.get(), &userId));
    EXPECT_EQ(userId, static_cast<DWORD>(OTHER_USER_ID));
}

}  // namespace
