/*
 * Tests the tray's locked pointer queues. Detection and trusted-change records come out of PopTail
 * in the order they were pushed, and PopTail gives null once the queue is empty. A null push is
 * refused. The queue owns what it holds: a popped record belongs to the caller, and records still
 * waiting are deleted with the queue, which CountedChange shows by counting destructor calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "queues/DetectedThreat.h"
#include "queues/TrustedChangedInfo.h"

namespace {

constexpr std::uint32_t SHORT_LOCK_MS = 100;

// A record that tells when it is deleted.
struct CountedChange {
    // deletions_ is a reference, so the counter must outlive every record; the test declares it
    // outside the queue's block.
    CountedChange(int& deletions, const wchar_t* changeId) : id(changeId), deletions_(deletions) {}
    ~CountedChange() { ++deletions_; }
    std::wstring id;
    int& deletions_;
};

std::unique_ptr<tray::DetectedThreat> threat(std::uint64_t nodeId) {
    auto record = std::make_unique<tray::DetectedThreat>();
    record->nodeId = nodeId;
    return record;
}

TEST(DetectedThreatQueue, HandsDetectionsOutOldestFirst) {
    tray::DetectedThreatQueue queue(SHORT_LOCK_MS);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.PopTail(), nullptr);
    // 11, 12 and 13 pushed come out as 11, 12 and 13.
    for (std::uint64_t node : {11u, 12u, 13u}) ASSERT_TRUE(queue.Push(threat(node)));
    EXPECT_FALSE(queue.IsEmpty());
    for (std::uint64_t node : {11u, 12u, 13u}) {
        std::unique_ptr<tray::DetectedThreat> oldest = queue.PopTail();
        ASSERT_NE(oldest, nullptr);
        EXPECT_EQ(oldest->nodeId, node);
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.PopTail(), nullptr);
    EXPECT_FALSE(queue.Push(nullptr));
}

TEST(DetectedThreat, StartsEmpty) {
    const tray::DetectedThreat record;
    EXPECT_EQ(record.nodeId, 0u);
    EXPECT_EQ(record.threatNameKnown, 0u);
    EXPECT_EQ(record.spareValue, 0u);
    EXPECT_TRUE(record.fileName.empty() && record.characteristicsHtml.empty() && record.extraText.empty());
}

// "first" is popped and reset (one deletion). "second" and "third" are still queued when the block
// ends, and the queue's destruction brings the count to 3.
TEST(LockedPtrQueue, PendingRecordsAreDeletedWithTheQueue) {
    int deletions = 0;
    {
        tray::LockedPtrQueue<CountedChange> queue(L"dropped", SHORT_LOCK_MS);
        ASSERT_TRUE(queue.Push(std::make_unique<CountedChange>(deletions, L"first")));
        ASSERT_TRUE(queue.Push(std::make_unique<CountedChange>(deletions, L"second")));
        std::unique_ptr<CountedChange> older = queue.PopTail();
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(older->id, L"first");
        older.reset();
        EXPECT_EQ(deletions, 1);
        ASSERT_TRUE(queue.Push(std::make_unique<CountedChange>(deletions, L"third")));
    }
    EXPECT_EQ(deletions, 3);
}

TEST(TrustedChangedQueue, HandsChangesOutOldestFirst) {
    tray::TrustedChangedQueue queue(SHORT_LOCK_MS);
    for (const wchar_t* id : {L"older", L"newer"}) {
        auto change = std::make_unique<tray::TrustedChangedInfo>();
        change->id = id;
        ASSERT_TRUE(queue.Push(std::move(change)));
    }
    // Each pop is dereferenced directly; the two pushes above guarantee two records.
    EXPECT_EQ(queue.PopTail()->id, L"older");
    EXPECT_EQ(queue.PopTail()->id, L"newer");
    EXPECT_EQ(queue.PopTail(), nullptr);
    EXPECT_TRUE(queue.IsEmpty());
}

}  // namespace
