/*
 * Checks vq::ReadWriteLock by the statuses its calls return: 0 when the lock is taken, TIMED_OUT
 * when the wait runs out, and 0x80 to the first taker after an owner's thread ended holding it.
 * Contending attempts run through onOtherThread because the tests expect the lock to tell its
 * owner from other threads: the exclusive owner may also take it shared, while another thread
 * cannot. Each test releases what it took, except the one about an owner that ends still holding
 * it.
 */
#include "utility/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "support/TimeFactor.h"

namespace {

// For waits a test expects to run out; kept short so each expected time-out costs little.
constexpr std::uint32_t SHORT_MS = 50;
// For waits a test expects to succeed, scaled so that a slow machine does not turn them into
// time-outs.
const std::uint32_t GENEROUS_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(10));
// The status the tests expect from lockShared or lockExclusive when the wait ran out; 0 means the
// lock was taken.
constexpr std::uint32_t TIMED_OUT = 258;

// Runs the action on a new thread and blocks until it returns, so the attempt comes from a thread
// other than the caller. The caller can do nothing meanwhile, so the action must not wait for it.
std::uint32_t onOtherThread(std::function<std::uint32_t()> action) {
    return std::async(std::launch::async, std::move(action)).get();
}

TEST(ReadWriteLock, IsValidWhenItsObjectsExist) {
    vq::ReadWriteLock lock;
    EXPECT_TRUE(lock.valid());
}

TEST(ReadWriteLock, WriterTimesOutWhileAReaderHoldsIt) {
    vq::ReadWriteLock lock;
    ASSERT_EQ(lock.lockShared(SHORT_MS), 0u);
    EXPECT_EQ(onOtherThread([&] { return lock.lockExclusive(SHORT_MS); }), TIMED_OUT);
    EXPECT_TRUE(lock.unlockShared());
    // The writer releases inside its own thread, so the lock is not left held by a thread that has
    // ended.
    EXPECT_EQ(onOtherThread([&] {
                  std::uint32_t status = lock.lockExclusive(SHORT_MS);
                  if (status == 0) lock.unlockExclusive();
                  return status;
              }),
              0u);
}

TEST(ReadWriteLock, WaitingWriterGetsTheLockWhenTheReaderLeaves) {
    vq::ReadWriteLock lock;
    ASSERT_EQ(lock.lockShared(), 0u);
    std::promise<void> started;
    auto writer = std::async(std::launch::async, [&] {
        started.set_value();
        std::uint32_t status = lock.lockExclusive(GENEROUS_MS);
        if (status == 0) lock.unlockExclusive();
        return status;
    });
    // The promise only shows that the writer thread has started, not that it already waits in
    // lockExclusive; GENEROUS_MS lets either order end with the writer taking the lock.
    started.get_future().wait();
    EXPECT_TRUE(lock.unlockShared());
    EXPECT_EQ(writer.get(), 0u);
}

TEST(ReadWriteLock, WriterEntersOnlyAfterTheLastOfTwoReadersLeaves) {
    vq::ReadWriteLock lock;
    auto writerStatus = [&] {
        return onOtherThread([&] {
            // A wait of 0 succeeds only if no reader remains at that moment.
            std::uint32_t status = lock.lockExclusive(0);
            if (status == 0) lock.unlockExclusive();
            return status;
        });
    };
    ASSERT_EQ(lock.lockShared(), 0u);
    // This hold is taken by a thread that then ends, yet it is released below on this thread. The
    // count of 2 falls to 1, where the writer fails, then to 0, where it enters.
    ASSERT_EQ(onOtherThread([&] { return lock.lockShared(); }), 0u);  // a second reader, on another thread
    EXPECT_TRUE(lock.unlockShared());
    EXPECT_EQ(writerStatus(), TIMED_OUT);
    EXPECT_TRUE(lock.unlockShared());
    EXPECT_EQ(writerStatus(), 0u);
}

TEST(ReadWriteLock, ReaderTimesOutWhileAWriterHoldsItAndTheCountStaysUnchanged) {
    vq::ReadWriteLock lock;
    ASSERT_EQ(lock.lockExclusive(), 0u);
    EXPECT_EQ(onOtherThread([&] { return lock.lockShared(SHORT_MS); }), TIMED_OUT);
    EXPECT_TRUE(lock.unlockExclusive());
    // Had the failed reader been counted, no writer could enter now.
    EXPECT_EQ(onOtherThread([&] {
                  std::uint32_t status = lock.lockExclusive(0);
                  if (status == 0) lock.unlockExclusive();
                  return status;
              }),
              0u);
}

TEST(ReadWriteLock, ExclusiveOwnerMayTakeAndReleaseItShared) {
    vq::ReadWriteLock lock;
    ASSERT_EQ(lock.lockExclusive(SHORT_MS), 0u);
    ASSERT_EQ(lock.lockShared(SHORT_MS), 0u);
    ASSERT_EQ(lock.lockShared(SHORT_MS), 0u);
    EXPECT_TRUE(lock.unlockShared());
    EXPECT_TRUE(lock.unlockShared());
    // Both shared holds are gone, yet another thread still finds the lock held exclusively until
    // unlockExclusive.
    EXPECT_EQ(onOtherThread([&] { return lock.lockShared(0); }), TIMED_OUT);  // still held exclusively
    EXPECT_TRUE(lock.unlockExclusive());
    EXPECT_EQ(onOtherThread([&] {
                  std::uint32_t status = lock.lockExclusive(0);
                  if (status == 0) lock.unlockExclusive();
                  return status;
              }),
              0u);
}

TEST(ReadWriteLock, ManyReadersAndWritersNeverOverlap) {
    vq::ReadWriteLock lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> failures{0};
    // Not atomic and changed only under the exclusive lock, so exactly 600 (2 writers × 300) also
    // shows writers never ran together; the atomic counters catch a reader and a writer inside at
    // once.
    long total = 0;
    auto reader = [&] {
        for (int i = 0; i < 300; ++i) {
            if (lock.lockShared(GENEROUS_MS) != 0) {
                ++failures;
                continue;
            }
            ++readers;
            if (writers != 0) overlap = true;
            --readers;
            lock.unlockShared();
        }
    };
    auto writer = [&] {
        for (int i = 0; i < 300; ++i) {
            if (lock.lockExclusive(GENEROUS_MS) != 0) {
                ++failures;
                continue;
            }
            if (++writers != 1 || readers != 0) overlap = true;
            ++total;
            --writers;
            lock.unlockExclusive();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(reader);
    for (int i = 0; i < 2; ++i) threads.emplace_back(writer);
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(total, 600);
}

TEST(ReadWriteLock, AWriterThatEndsHoldingItDoesNotLockOthersOutForGood) {
    vq::ReadWriteLock lock;
    // The thread takes the lock and ends without releasing it; an ASSERT failing in the lambda
    // would only leave the lambda.
    std::thread([&] { ASSERT_EQ(lock.lockExclusive(0), 0u); }).join();
    // The first waiter learns that the lock was abandoned (a failure to its caller) ...
    EXPECT_EQ(lock.lockExclusive(0), 0x80u);
    // ... and the lock is free again.
    EXPECT_EQ(lock.lockShared(0), 0u);
    EXPECT_TRUE(lock.unlockShared());
    EXPECT_EQ(lock.lockExclusive(0), 0u);
    EXPECT_TRUE(lock.unlockExclusive());
}

}  // namespace
