// Overlapped pipe operations as the watcher service runs them: one event per operation, waited for
// together with a stop event.
#include <chrono>
#include <thread>
#include <vector>

#include "peers/PipePeer/PipePattern.h"
#include "support/PipePeerProcess.h"
#include "support/TimeFactor.h"
#include "PipeTestSupport.h"
#include "os/Sync.h"

namespace {

using namespace os;
using namespace testsupport;

const DWORD GENEROUS_WAIT = testsupport::scaledTimeoutMs(std::chrono::seconds(20));

class PipeOverlappedTest : public PipeTest {
protected:
    PipeOverlappedTest() { overlapped.hEvent = io.get(); }

    OwnedHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Set at first, so that the tests see each operation reset it.
    OwnedHandle io{CreateEventW(nullptr, TRUE, TRUE, nullptr)};
    OVERLAPPED overlapped{};
    // Last, so that it closes first: closing it completes an operation still pending, which writes
    // to the OVERLAPPED and sets its event.
    OwnedHandle server = createServer(L"watch", PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, FILE_FLAG_OVERLAPPED, 1000);

    // The wait of the watcher's loop: 0 for the stop event, 1 for the I/O event.
    DWORD waitForStopOrIo() {
        HANDLE events[] = {stop.get(), io.get()};
        return WaitForMultipleObjects(2, events, FALSE, GENEROUS_WAIT) - WAIT_OBJECT_0;
    }
    // The operation's result once it has completed: 0 or its error, and its byte count.
    DWORD resultOf(DWORD& bytes) {
        return GetOverlappedResult(server.get(), &overlapped, &bytes, TRUE) ? 0 : GetLastError();
    }
};

TEST_F(PipeOverlappedTest, ConnectWokenByAClientThenReadHeadWriteReply) {
    EXPECT_FALSE(ConnectNamedPipe(server.get(), &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    DWORD bytes = 0;
    EXPECT_FALSE(GetOverlappedResult(server.get(), &overlapped, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

    PipePeerProcess tray({"call:watch:8192"});
    ASSERT_EQ(waitForStopOrIo(), 1u);
    EXPECT_EQ(resultOf(bytes), 0u);

    // The request is 8192 bytes: a read of 2048 takes its head and reports that there is more.
    std::vector<char> request(2048);
    if (!ReadFile(server.get(), request.data(), 2048, nullptr, &overlapped)) {
        EXPECT_TRUE(GetLastError() == ERROR_IO_PENDING || GetLastError() == ERROR_MORE_DATA) << GetLastError();
    }
    ASSERT_EQ(waitForStopOrIo(), 1u);
    EXPECT_EQ(resultOf(bytes), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, 2048u);
    EXPECT_EQ(request, pipePattern(2048));

    const std::string reply = "done";
    if (!WriteFile(server.get(), reply.data(), 4, nullptr, &overlapped)) {
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    }
    ASSERT_EQ(waitForStopOrIo(), 1u);
    EXPECT_EQ(resultOf(bytes), 0u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_TRUE(DisconnectNamedPipe(server.get()));
    EXPECT_EQ(tray.nextLine(), "call 0 4 done");
}

TEST_F(PipeOverlappedTest, ReadCompletesWhenTheMessageArrives) {
    PipePeerProcess client({"open:watch", "pause", "write:late"});
    EXPECT_EQ(client.nextLine(), "open 0");
    // The client connected before the call.
    EXPECT_FALSE(ConnectNamedPipe(server.get(), &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
    EXPECT_EQ(client.nextLine(), "pause 0");

    char buffer[16];
    EXPECT_FALSE(ReadFile(server.get(), buffer, sizeof buffer, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(io.get(), 0), WAIT_TIMEOUT);
    client.resume();
    ASSERT_EQ(waitForStopOrIo(), 1u);
    DWORD bytes = 0;
    EXPECT_EQ(resultOf(bytes), 0u);
    EXPECT_EQ(std::string(buffer, bytes), "late");
}

TEST_F(PipeOverlappedTest, StopEventEndsTheWaitAndCancelLeavesTheEndListening) {
    EXPECT_FALSE(ConnectNamedPipe(server.get(), &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    std::thread stopper([this] { SetEvent(stop.get()); });
    EXPECT_EQ(waitForStopOrIo(), 0u);
    stopper.join();
    EXPECT_EQ(WaitForSingleObject(io.get(), 0), WAIT_TIMEOUT);

    EXPECT_TRUE(CancelIo(server.get()));
    DWORD bytes = 0;
    EXPECT_EQ(resultOf(bytes), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(WaitForSingleObject(io.get(), 0), WAIT_OBJECT_0);

    PipePeerProcess client({"open:watch", "write:after the stop"});
    EXPECT_EQ(client.nextLine(), "open 0");
    EXPECT_FALSE(ConnectNamedPipe(server.get(), &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
}

TEST_F(PipeOverlappedTest, ClosingTheServerCompletesItsPendingConnect) {
    EXPECT_FALSE(ConnectNamedPipe(server.get(), &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    server.reset();
    EXPECT_EQ(WaitForSingleObject(io.get(), GENEROUS_WAIT), WAIT_OBJECT_0);
    EXPECT_EQ(overlapped.Internal, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(openError(L"watch"), ERROR_FILE_NOT_FOUND);
}

TEST_F(PipeOverlappedTest, OverlappedHandleNeedsItsRecord) {
    EXPECT_FALSE(ConnectNamedPipe(server.get(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
