#include <gtest/gtest.h>

#include "utility/LogWakeThrottle.h"

namespace {

using vq::LogWakeThrottle;

// Queues `count` records 1 ms apart from `start` with the queue length growing from `length`;
// returns how many woke the thread.
int queueClose(LogWakeThrottle& throttle, std::uint64_t& time, std::size_t& length, int count) {
    int wakes = 0;
    for (int i = 0; i < count; ++i) wakes += throttle.recordQueued(++time, ++length);
    return wakes;
}

TEST(LoggerThrottle, WakesForEveryRecordUntilAThousandCloseOnesThenEvery128th) {
    LogWakeThrottle throttle;
    std::uint64_t time = 10000;
    std::size_t length = 0;
    EXPECT_TRUE(throttle.recordQueued(time, ++length));  // far from the start time 0
    EXPECT_EQ(queueClose(throttle, time, length, 999), 999);
    EXPECT_TRUE(throttle.recordQueued(++time, ++length));  // the 1000th close record still wakes
    // Burst: the queue is 1001 long; the next wake comes when it reaches 1024.
    EXPECT_EQ(queueClose(throttle, time, length, 22), 0);
    EXPECT_TRUE(throttle.recordQueued(++time, ++length));
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(queueClose(throttle, time, length, 127), 0);
    EXPECT_TRUE(throttle.recordQueued(++time, ++length));
}

TEST(LoggerThrottle, AGapOfHalfASecondEndsTheBurstAndWakes) {
    LogWakeThrottle throttle;
    std::uint64_t time = 10000;
    std::size_t length = 0;
    queueClose(throttle, time, length, 1001);
    EXPECT_FALSE(throttle.recordQueued(time + 499, 5));
    time += 499;
    EXPECT_TRUE(throttle.recordQueued(time + 500, 6));
    time += 500;
    EXPECT_TRUE(throttle.recordQueued(time + 1, 7));  // counting starts again
}

TEST(LoggerThrottle, AClockThatWentBackCountsAsAGap) {
    LogWakeThrottle throttle;
    std::uint64_t time = 10000;
    std::size_t length = 0;
    queueClose(throttle, time, length, 1001);
    EXPECT_FALSE(throttle.recordQueued(time - 100, 3));
    EXPECT_TRUE(throttle.recordQueued(time - 700, 4));  // 600 ms back
}

TEST(LoggerThrottle, AnEmptyQueueInABurstDoesNotWake) {
    LogWakeThrottle throttle;
    std::uint64_t time = 10000;
    std::size_t length = 0;
    queueClose(throttle, time, length, 1001);
    EXPECT_FALSE(throttle.recordQueued(++time, 0));
    EXPECT_TRUE(throttle.recordQueued(++time, 256));
}

}  // namespace
