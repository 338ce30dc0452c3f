// The daemon protocol's frames on a socket: how a frame goes out and how one is read back, whole or
// in pieces, within its time limit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "foundation/UniqueFd.h"
#include "protocol/Protocol.h"

namespace {

using os::detail::UniqueFd;
using namespace os::protocol;

// Two connected local sockets of the given type: bytes written to writer come out of reader.
// SOCK_CLOEXEC keeps both ends out of any program a child process execs.
struct SocketPair {
    explicit SocketPair(int type) {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends), 0);
        writer = UniqueFd(ends[0]);
        reader = UniqueFd(ends[1]);
    }
    UniqueFd writer;
    UniqueFd reader;
};

// The explicit length of 4 is needed because the bytes contain NULs, and the plain C-string
// constructor would stop at the first one. The tests put this head before the five bytes of hello.
const std::string HEAD_OF_FIVE("\x05\x00\x00\x00", 4);

TEST(ProtocolFrames, AFrameGoesOutInOneSend) {
    // On a packet socket every send is a packet of its own, so the packet shows what one send carried.
    SocketPair sockets(SOCK_SEQPACKET);
    ASSERT_TRUE(writeFrame(sockets.writer.get(), "hello"));
    char packet[64];
    // MSG_DONTWAIT makes recv fail at once instead of blocking if nothing was sent. A failed
    // receive then compares as an empty string.
    ssize_t received = ::recv(sockets.reader.get(), packet, sizeof packet, MSG_DONTWAIT);
    EXPECT_EQ(std::string(packet, received > 0 ? static_cast<std::size_t>(received) : 0), HEAD_OF_FIVE + "hello");
}

TEST(ProtocolFrames, AFrameThatComesInPiecesIsReadWhole) {
    SocketPair sockets(SOCK_STREAM);
    const std::string frame = HEAD_OF_FIVE + "hello";
    // The nine-byte frame is cut at 1 and 3 (inside the head), at 4 (just after it) and at 6
    // (inside the payload). Each time, readFrame must still return the whole payload.
    for (std::size_t split : {1u, 3u, 4u, 6u}) {
        ASSERT_EQ(::write(sockets.writer.get(), frame.data(), split), static_cast<ssize_t>(split));
        ASSERT_EQ(::write(sockets.writer.get(), frame.data() + split, frame.size() - split),
                  static_cast<ssize_t>(frame.size() - split));
        EXPECT_EQ(readFrame(sockets.reader.get(), std::chrono::milliseconds(10000)), "hello") << "split at " << split;
    }
}

TEST(ProtocolFrames, AFrameNotWholeInTimeOrCutShortIsRefused) {
    SocketPair slow(SOCK_STREAM);
    const std::string headAndOneByte = HEAD_OF_FIVE + "h";
    // Five of the nine bytes arrive and the writer stays open, so only the 50 ms limit can end the
    // wait.
    ASSERT_EQ(::write(slow.writer.get(), headAndOneByte.data(), headAndOneByte.size()), 5);
    EXPECT_THROW(readFrame(slow.reader.get(), std::chrono::milliseconds(50)), ProtocolError);

    SocketPair cut(SOCK_STREAM);
    const std::string headAndTwoBytes = HEAD_OF_FIVE + "he";
    ASSERT_EQ(::write(cut.writer.get(), headAndTwoBytes.data(), headAndTwoBytes.size()), 6);
    // Closing the writer after six bytes ends the stream in the middle of the payload.
    cut.writer.reset();
    EXPECT_THROW(readFrame(cut.reader.get()), ProtocolError);
}

TEST(ProtocolFrames, APeerThatClosesBetweenFramesEndsTheReading) {
    SocketPair sockets(SOCK_STREAM);
    ASSERT_TRUE(writeFrame(sockets.writer.get(), "last"));
    // The close comes after a complete frame, so the second read reaches end of stream on a frame
    // boundary. It returns nullopt instead of throwing as in the cut case.
    sockets.writer.reset();
    EXPECT_EQ(readFrame(sockets.reader.get()), "last");
    EXPECT_EQ(readFrame(sockets.reader.get()), std::nullopt);
}

}  // namespace
