/*
 * Checks SharedObjectPool with LogRecord and its reset functor. pooledCount is the number of
 * objects the pool owns, whether handed out or not. When none is free, get grows the pool up to
 * its limit; beyond that it hands out objects the pool does not own. A returned object is reset
 * and reused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "utility/LogRecord.h"
#include "utility/SharedObjectPool.h"

namespace {

using RecordPool = vq::SharedObjectPool<vq::LogRecord, vq::LogRecordResetFunctor>;

TEST(RecordPool, GrowsInStepsOfAFifthOfTheInitialCount) {
    RecordPool pool(128, 1000);
    EXPECT_EQ(pool.pooledCount(), 128u);
    std::vector<std::shared_ptr<vq::LogRecord>> out;
    for (int i = 0; i < 128; ++i) out.push_back(pool.get());
    EXPECT_EQ(pool.pooledCount(), 128u);
    // All 128 are out, so this get grows the pool by 24, to 152.
    out.push_back(pool.get());  // the 129th
    EXPECT_EQ(pool.pooledCount(), 152u);
}

TEST(RecordPool, SmallPoolsGrowByTen) {
    RecordPool pool(4, 100);
    std::vector<std::shared_ptr<vq::LogRecord>> out;
    // The fifth get finds all 4 out; the pool grows by 10, to 14.
    for (int i = 0; i < 5; ++i) out.push_back(pool.get());
    EXPECT_EQ(pool.pooledCount(), 14u);
}

TEST(RecordPool, BeyondItsLimitHandsOutOneOffRecords) {
    RecordPool pool(128, 1000);
    std::vector<std::shared_ptr<vq::LogRecord>> out;
    // Steps of 24 from 128 reach 992 after 36 steps; one more would give 1016, past the limit of
    // 1000, so the pool stops at 992.
    for (int i = 0; i < 992; ++i) out.push_back(pool.get());
    EXPECT_EQ(pool.pooledCount(), 992u);
    auto oneOff = pool.get();
    ASSERT_NE(oneOff, nullptr);
    EXPECT_EQ(pool.pooledCount(), 992u);
    // A one-off record is not taken into the pool on release, so the count stays 992.
    oneOff.reset();
    EXPECT_EQ(pool.pooledCount(), 992u);
    out.clear();
    EXPECT_EQ(pool.pooledCount(), 992u);  // all back, none lost
}

TEST(RecordPool, ReturnedRecordIsResetAndReusedKeepingItsWords) {
    RecordPool pool(1, 10);
    auto record = pool.get();
    vq::LogRecord* address = record.get();
    record->set(std::wstring(10000, L'x'), 0x2, 0x5, 7);
    record->timeText = L"Mon Jan 05 10:02:03.7 2009";
    record.reset();

    // The pool holds one record, so the same address proves reuse. The reset empties the texts,
    // zeroes thread, time and extra and trims the message's capacity, but keeps levelWord and
    // categoryWord as set (0x2 and 0x5).
    auto again = pool.get();
    EXPECT_EQ(again.get(), address);
    EXPECT_TRUE(again->message.empty());
    EXPECT_LE(again->message.capacity(), vq::LogRecordResetFunctor::RECORD_TEXT_KEPT_CAPACITY);
    EXPECT_TRUE(again->timeText.empty());
    EXPECT_EQ(again->threadId, 0u);
    EXPECT_EQ(again->time, 0u);
    EXPECT_EQ(again->extra, 0);
    EXPECT_EQ(again->levelWord, 0x2u);
    EXPECT_EQ(again->categoryWord, 0x5u);
}

// Counts live objects, to see which are deleted.
struct Counted {
    static std::atomic<int> alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
std::atomic<int> Counted::alive{0};
struct NoReset {
    void operator()(Counted&) const {}
};

TEST(RecordPool, RecordReleasedAfterThePoolIsGoneIsDeleted) {
    std::shared_ptr<Counted> survivor;
    {
        vq::SharedObjectPool<Counted, NoReset> pool(3, 10);
        survivor = pool.get();
        EXPECT_EQ(Counted::alive, 3);
    }
    // The pool's two unused objects are deleted with it; the one handed out lives until its last
    // holder lets go.
    EXPECT_EQ(Counted::alive, 1);
    survivor.reset();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(RecordPool, ThreadsTakeAndReturnRecordsWithoutLosingAny) {
    RecordPool pool(128, 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool] {
            for (int i = 0; i < 5000; ++i) {
                auto a = pool.get();
                auto b = pool.get();
                a->message = L"a";
                b->message = L"b";
            }
        });
    for (auto& t : threads) t.join();
    // Each thread holds at most two records at once, eight in all, so the 128 never run out and
    // the pool never grows.
    EXPECT_EQ(pool.pooledCount(), 128u);
}

}  // namespace
