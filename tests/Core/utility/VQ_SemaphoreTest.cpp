/*
 * Checks VQ_Semaphore: posts accumulate into a count, a single wait empties it, an initial count
 * lets a wait through, a zero wait time waits without limit, and the count saturates. Timings use
 * steady_clock, and the cross-thread test is bounded by a scaled deadline.
 */
#include "utility/VQ_Semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "support/TimeFactor.h"

namespace {

TEST(VQ_Semaphore, AWaitConsumesEveryPendingPost) {
    vq::VQ_Semaphore semaphore(0);
    semaphore.post(1);
    semaphore.post(1);
    semaphore.post(1);
    // Three posts are pending, and this one wait consumes all of them.
    EXPECT_TRUE(semaphore.wait(1));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(1));  // cleared, not counted down
    // The second wait finds nothing and times out. Taking at least 900 ms shows that wait(1)
    // blocks for about a second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST(VQ_Semaphore, InitialCountLetsTheFirstWaitThrough) {
    vq::VQ_Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(1));
}

TEST(VQ_Semaphore, PostWakesAWaiterWithoutLimit) {
    vq::VQ_Semaphore semaphore(0);
    std::promise<void> started;
    // The promise marks that the waiter thread is running before the post. The wait itself may
    // still start after the post, which a pending count also satisfies.
    auto waiter = std::async(std::launch::async, [&] {
        started.set_value();
        return semaphore.wait(0);
    });
    started.get_future().wait();
    semaphore.post(1);
    // Bounded so a missed wake-up fails the test instead of hanging it.
    ASSERT_EQ(waiter.wait_for(testsupport::scaledDeadline(std::chrono::seconds(10))), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(VQ_Semaphore, CountStopsAtItsLargestValue) {
    vq::VQ_Semaphore semaphore(0);
    // The count is already at its largest value, so the next post must keep it there.
    semaphore.post(0xFFFFFFFFu);
    semaphore.post(1);  // would wrap to 0 and lose every post
    EXPECT_TRUE(semaphore.wait(1));
}

}  // namespace
