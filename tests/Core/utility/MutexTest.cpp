/*
 * Tests the recursive lock behind VQ_Lock_Adapter and the vq::Mutex guards. A holder may take the
 * lock again while other threads fail at once, and the read, write and upgrade forms all take the
 * same mutex. A failed allocation leaves an adapter that reports errors. Probes from other threads
 * go through tryLockOnOtherThread.
 */
#include "utility/Mutex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "FailingAllocation.h"
#include "support/TimeFactor.h"
#include "utility/VQ_Lock_Adapter.h"
#include "utility/VQ_Mutex.h"

namespace {

using Adapter = vq::VQ_Lock_Adapter<vq::VQ_Mutex>;

// Runs tryLock on a new thread and waits for it, releasing at once whatever it took, so a probe
// never leaves the lock held. The result is nonzero when the lock was free.
int tryLockOnOtherThread(vq::VQ_Lock& lock) {
    return std::async(std::launch::async, [&] {
        int taken = lock.tryLock();
        if (taken) lock.unlock();
        return taken;
    }).get();
}

TEST(VQ_Lock_Adapter, TryLockFailsAtOnceForOtherThreadsAndNestsForTheHolder) {
    Adapter adapter;
    // lock and unlock return 0 on success, while tryLock returns nonzero when it takes the lock.
    EXPECT_EQ(adapter.lock(), 0);
    EXPECT_EQ(tryLockOnOtherThread(adapter), 0);
    EXPECT_NE(adapter.tryLock(), 0);  // recursion
    EXPECT_EQ(adapter.unlock(), 0);
    EXPECT_EQ(tryLockOnOtherThread(adapter), 0);  // still held once
    EXPECT_EQ(adapter.unlock(), 0);
    EXPECT_NE(tryLockOnOtherThread(adapter), 0);
}

TEST(VQ_Lock_Adapter, ReadAndWriteFormsAreTheMutexItself) {
    Adapter adapter;
    vq::VQ_Lock& lock = adapter;
    EXPECT_EQ(lock.lockRead(), 0);
    EXPECT_EQ(lock.lockWrite(), 0);
    EXPECT_EQ(tryLockOnOtherThread(lock), 0);
    EXPECT_NE(lock.tryLockRead(), 0);
    EXPECT_NE(lock.tryLockWrite(), 0);
    EXPECT_NE(lock.tryLockWriteUpgrade(), 0);
    // Five acquisitions were made above, so five unlocks free the mutex.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lock.unlock(), 0);
    EXPECT_NE(tryLockOnOtherThread(lock), 0);
    EXPECT_EQ(lock.destroy(), 0);
}

TEST(VQ_Lock_Adapter, WithoutMemoryItKeepsNoMutexAndReportsFailure) {
    errno = 0;
    std::unique_ptr<Adapter> adapter;
    {
        // Allocation fails only while noMemory lives, so the checks below run with memory back.
        testsupport::FailingNothrowAllocation noMemory;
        adapter = std::make_unique<Adapter>();
    }
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_FALSE(adapter->hasMutex());
    EXPECT_NE(adapter->lock(), 0);
    EXPECT_EQ(adapter->tryLock(), 0);
    EXPECT_NE(adapter->unlock(), 0);
    EXPECT_EQ(adapter->destroy(), 0);
}

TEST(Mutex, GuardsAreReEntrantAndReleaseOnException) {
    vq::Mutex mutex;
    int counter = 0;
    auto addMany = [&] {
        for (int i = 0; i < 2000; ++i) {
            vq::MutexLock outer(mutex);
            vq::MutexLock inner(mutex);
            ++counter;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(addMany);
    for (auto& thread : threads) thread.join();
    // 4 threads × 2000 increments, each made under two nested guards on the same mutex.
    EXPECT_EQ(counter, 8000);

    try {
        vq::MutexLock guard(mutex);
        throw 1;
    } catch (int) {
    }
    auto taken = std::async(std::launch::async, [&] {
        vq::MutexLock guard(mutex);
        return true;
    });
    // The guard left by the throw was released during unwinding, so another thread takes the mutex
    // before the deadline.
    EXPECT_EQ(taken.wait_for(testsupport::scaledDeadline(std::chrono::seconds(10))), std::future_status::ready);
}

}  // namespace
