// A server waiting for its client's bytes (WaitNamedPipeBytes): the wait ends when the bytes come,
// when the client goes, or when its time runs out, whichever is first.
#include <chrono>
#include <future>

#include "support/PipePeerProcess.h"
#include "support/TimeFactor.h"
#include "PipeTestSupport.h"

namespace {

using namespace os;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

// Far longer than any of the waits below should take, so that a wait that ends only at its limit
// shows.
const DWORD LONG_LIMIT_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(20));

// The outcome of one wait: 0 or the last error, the byte count the call reported, and how long the
// call took.
struct ByteWait {
    DWORD code;
    DWORD available;
    Clock::duration took;
};

ByteWait waitForClientBytes(HANDLE server, DWORD milliseconds) {
    const auto start = Clock::now();
    // Preset to a count no test expects, so a count the call failed to write shows.
    DWORD available = 12345;
    BOOL ok = WaitNamedPipeBytes(server, milliseconds, &available);
    return {ok ? 0 : GetLastError(), available, Clock::now() - start};
}

TEST_F(PipeTest, AWaitForBytesEndsWhenTheClientWrites) {
    auto server = createServer(L"late");
    PipePeerProcess client({"open:late", "pause", "write:late bytes"});
    EXPECT_EQ(client.nextLine(), "open 0");
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(client.nextLine(), "pause 0");

    // The wait runs on another thread because it blocks until the resumed client writes. It must
    // end well before half its long limit.
    auto waiting = std::async(std::launch::async, [&] { return waitForClientBytes(server.get(), LONG_LIMIT_MS); });
    client.resume();
    ByteWait wait = waiting.get();
    EXPECT_EQ(wait.code, 0u);
    // All 10 bytes of "late bytes" are reported, and then read back.
    EXPECT_EQ(wait.available, 10u);
    EXPECT_LT(wait.took, std::chrono::milliseconds(LONG_LIMIT_MS / 2));
    EXPECT_EQ(readBytes(server.get(), 16).bytes, "late bytes");
}

TEST_F(PipeTest, AWaitForBytesEndsWhenTheClientCloses) {
    auto server = createServer(L"gone");
    PipePeerProcess client({"open:gone", "pause", "close"});
    EXPECT_EQ(client.nextLine(), "open 0");
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(client.nextLine(), "pause 0");

    auto waiting = std::async(std::launch::async, [&] { return waitForClientBytes(server.get(), LONG_LIMIT_MS); });
    client.resume();
    ByteWait wait = waiting.get();
    // The client closing ends the wait with ERROR_BROKEN_PIPE, well before the limit.
    EXPECT_EQ(wait.code, ERROR_BROKEN_PIPE);
    EXPECT_LT(wait.took, std::chrono::milliseconds(LONG_LIMIT_MS / 2));
}

TEST_F(PipeTest, AWaitForBytesOfASilentClientEndsAtItsLimitWithNone) {
    auto server = createServer(L"silent");
    PipePeerProcess client({"open:silent", "pause"});
    EXPECT_EQ(client.nextLine(), "open 0");
    ASSERT_TRUE(connectClient(server.get()));

    // A client that never writes lets the 100 ms pass. That counts as success with 0 bytes, not as
    // an error.
    ByteWait wait = waitForClientBytes(server.get(), 100);
    EXPECT_EQ(wait.code, 0u);
    EXPECT_EQ(wait.available, 0u);
    EXPECT_GE(wait.took, std::chrono::milliseconds(100));
}

TEST_F(PipeTest, BytesAlreadyWaitingEndTheWaitAtOnce) {
    auto server = createServer(L"early");
    PipePeerProcess client({"open:early", "write:early", "pause"});
    EXPECT_EQ(client.nextLine(), "open 0");
    ASSERT_TRUE(connectClient(server.get()));
    EXPECT_EQ(client.nextLine(), "write 0 5");

    // A limit of 0 still succeeds, because the 5 bytes of "early" are already waiting.
    ByteWait wait = waitForClientBytes(server.get(), 0);
    EXPECT_EQ(wait.code, 0u);
    EXPECT_EQ(wait.available, 5u);
}

TEST_F(PipeTest, AWaitForBytesNeedsAConnectedEndThatReads) {
    auto server = createServer(L"unready");
    DWORD available = 7;
    // A server with no connected client fails at once with ERROR_PIPE_NOT_CONNECTED.
    EXPECT_FALSE(WaitNamedPipeBytes(server.get(), 0, &available));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
}

}  // namespace
