/*
 * Checks tray::NotificationQueue: records go in at the head and out at the tail, and a pushed key
 * that is already queued is merged into the queued record. A record's displayCount decides whether
 * Remove and the queue's destructor delete it. Withdrawing a record tells the agent about every
 * key that is not local. When another thread holds the lock, calls answer empty and change
 * nothing. CountedRecord counts destructor runs through a shared int, so each test can tell which
 * records the queue deleted and which it left for the test to delete.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tray/models/HeldLock.h"
#include "queues/NotificationQueue.h"
#include "tray/models/RecordingAgent.h"
#include "models/TrayLists.h"
#include "tray/models/TrayLogLines.h"

namespace {

constexpr std::uint32_t SHORT_LOCK_MS = 100;

using Record = vq::NotificationMsgStruct;

// A record that tells when it is deleted.
struct CountedRecord : Record {
    CountedRecord(const wchar_t* recordKey, int& deletions) : deletions_(deletions) { key = recordKey; }
    ~CountedRecord() { ++deletions_; }
    int& deletions_;
};

class Notifications : public ::testing::Test {
protected:
    // The holders value becomes displayCount. When it is not zero, the tests expect the queue to
    // leave the record undeleted.
    Record* make(const wchar_t* key, std::uint32_t holders = 0) {
        auto* record = new CountedRecord(key, deletions);
        record->displayCount = holders;
        return record;
    }
    // Walks the queue's cursor from head to tail, which is newest to oldest.
    std::vector<std::wstring> keys() {
        std::vector<std::wstring> found;
        for (Record* record = queue.GetFirst(); record != nullptr; record = queue.GetNext()) found.push_back(record->key);
        return found;
    }

    int deletions = 0;
    traytest::RecordingAgent agent;
    tray::NotificationQueue queue{agent, SHORT_LOCK_MS};
};

TEST_F(Notifications, LocalKeysCountPerQueueFromOne) {
    tray::NotificationQueue other(agent, SHORT_LOCK_MS);
    EXPECT_EQ(queue.NextLocalKey(), L"local1");
    EXPECT_EQ(queue.NextLocalKey(), L"local2");
    EXPECT_EQ(other.NextLocalKey(), L"local1");
    // Only the exact lower-case prefix "local" makes a key local. "local" by itself counts;
    // "loca", mixed case and the empty string do not.
    for (auto [key, local] : {std::pair{L"local", true}, std::pair{L"local7", true}, std::pair{L"Local5", false},
                              std::pair{L"LOCAL", false}, std::pair{L"locaX", false}, std::pair{L"loca", false}, std::pair{L"", false}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(tray::isLocalNotificationKey(key), local);
    }
}

TEST_F(Notifications, RecordsGoInAtTheHeadAndOutAtTheTail) {
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetFirst(), nullptr);
    Record* a = make(L"a");
    Record* b = make(L"b");
    Record* c = make(L"c");
    for (Record* record : {a, b, c}) ASSERT_EQ(queue.PushOrUpdate(record), tray::NotificationQueue::PushResult::Queued);
    // Pushed a, b, c, so c, the newest, is at the head. GetNextOf moves toward the tail and
    // GetPrevOf toward the head.
    EXPECT_EQ(keys(), (std::vector<std::wstring>{L"c", L"b", L"a"}));
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_EQ(queue.GetNextOf(c), b);
    EXPECT_EQ(queue.GetNextOf(a), nullptr);
    EXPECT_EQ(queue.GetPrevOf(b), c);
    EXPECT_EQ(queue.GetPrevOf(c), nullptr);
    EXPECT_EQ(queue.FindByKey(L"b"), b);
    EXPECT_EQ(queue.FindByKey(L"B"), nullptr);
    EXPECT_EQ(queue.PeekTail(), a);
    // PopTail hands out the oldest record without deleting it, so the test deletes a itself.
    EXPECT_EQ(queue.PopTail(), a);
    EXPECT_FALSE(queue.Find(a));
    EXPECT_EQ(queue.GetNextOf(a), nullptr);
    EXPECT_EQ(deletions, 0);
    delete a;
}

TEST_F(Notifications, TheCursorStopsWhenItsRecordLeaves) {
    Record* a = make(L"a");
    Record* b = make(L"b");
    for (Record* record : {a, b}) queue.PushOrUpdate(record);
    EXPECT_EQ(queue.GetFirst(), b);
    EXPECT_TRUE(queue.Remove(b, false));
    // The cursor stood on b. Removing b ends the walk rather than moving it on to a.
    EXPECT_EQ(queue.GetNext(), nullptr);
    EXPECT_EQ(queue.GetFirst(), a);
    EXPECT_EQ(queue.GetNext(), nullptr);
    EXPECT_EQ(queue.GetNext(), nullptr);
}

TEST_F(Notifications, AQueuedKeyTakesTheNewContentsAndKeepsPlaceAndHolders) {
    Record* first = make(L"k", 1);
    first->title = L"old";
    Record* other = make(L"z");
    queue.PushOrUpdate(first);
    queue.PushOrUpdate(other);
    // The merged record keeps its place behind "z" and its own displayCount of 1, but takes every
    // other field shown from the update.
    Record* update = make(L"k");
    update->flags = tray::NotificationQueue::SHOW_AS_POPUP;
    update->title = L"new";
    update->body = L"<b>body</b>";
    update->durationSeconds = 9;
    update->expiryTime = 77;
    update->width = 300;
    update->height = 200;
    update->displayCount = 5;
    EXPECT_EQ(queue.PushOrUpdate(update), tray::NotificationQueue::PushResult::Merged);
    EXPECT_EQ(keys(), (std::vector<std::wstring>{L"z", L"k"}));
    EXPECT_EQ(first->title, L"new");
    EXPECT_EQ(first->body, L"<b>body</b>");
    EXPECT_EQ(first->flags, tray::NotificationQueue::SHOW_AS_POPUP);
    EXPECT_EQ(first->durationSeconds, 9u);
    EXPECT_EQ(first->expiryTime, 77u);
    EXPECT_EQ(first->width, 300u);
    EXPECT_EQ(first->height, 200u);
    EXPECT_EQ(first->displayCount, 1u);
    EXPECT_FALSE(queue.Find(update));
    EXPECT_EQ(deletions, 0);  // the queue never deletes what it merged
    delete update;
    EXPECT_EQ(queue.PushOrUpdate(nullptr), tray::NotificationQueue::PushResult::NotQueued);
    // A pop-up still holds the first record: the list lets it go without deleting it.
    EXPECT_TRUE(queue.Remove(first, false));
    // The one deletion counted is the test's own delete of update. The queue did not delete first.
    EXPECT_EQ(deletions, 1);
    delete first;
}

TEST_F(Notifications, RemoveDeletesOnlyRecordsNoPopUpHolds) {
    struct Case {
        std::uint32_t holders;
        int deletions;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.holders);
        deletions = 0;
        Record* record = make(L"agent-key", c.holders);
        queue.PushOrUpdate(record);
        // With holders set, Remove only unlinks the record and the test deletes it. With none,
        // Remove deletes it.
        EXPECT_TRUE(queue.Remove(record, false));
        EXPECT_TRUE(queue.IsEmpty());
        EXPECT_EQ(deletions, c.deletions);
        if (c.holders != 0) delete record;
    }
    EXPECT_TRUE(agent.notifications().empty());
    // A null record counts as removed, and nothing is sent to the agent.
    EXPECT_TRUE(queue.Remove(nullptr, true));
    EXPECT_TRUE(agent.notifications().empty());
}

TEST_F(Notifications, DetachTakesTheGivenRecordOutWithoutDeletingItWhateverItsHolders) {
    Record* older = make(L"older");
    Record* newer = make(L"newer");
    queue.PushOrUpdate(older);
    queue.PushOrUpdate(newer);
    EXPECT_TRUE(queue.Detach(newer));
    EXPECT_EQ(keys(), std::vector<std::wstring>{L"older"}) << "the given record, not the oldest";
    EXPECT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(deletions, 0);
    EXPECT_FALSE(queue.Detach(newer));
    delete newer;
}

TEST_F(Notifications, WithdrawingTellsTheAgentAboutItsOwnKeysEvenWhenNotHeld) {
    traytest::TrayLogLines log;
    Record* held = make(L"agent-1");
    queue.PushOrUpdate(held);
    Record* notHeld = make(L"agent-2");
    Record* local = make(L"local3");
    queue.PushOrUpdate(local);
    EXPECT_TRUE(queue.Remove(held, true));
    // The record was never queued, so Remove returns false, but the agent is still told about its
    // key. The local key sends nothing.
    EXPECT_FALSE(queue.Remove(notHeld, true));
    EXPECT_TRUE(queue.Remove(local, true));
    EXPECT_EQ(agent.notifications(), (std::vector<std::pair<std::wstring, std::uint32_t>>{{L"agent-1", 2}, {L"agent-2", 2}}));
    agent.sendsSucceed = false;
    Record* failing = make(L"agent-3");
    queue.PushOrUpdate(failing);
    // A failed send still removes and deletes the record, and writes one log line. The 3 deletions
    // are agent-1, local3 and agent-3. A key that is not queued also returns true.
    EXPECT_TRUE(queue.RemoveByKey(L"agent-3", true));
    EXPECT_EQ(deletions, 3);
    EXPECT_TRUE(queue.RemoveByKey(L"absent", true));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Notification: Failed to send Process Notification command to the agent."});
    delete notHeld;
}

TEST_F(Notifications, TheCurrentKeyIsKeptOnlyWhileQueued) {
    EXPECT_EQ(queue.GetCurrentKey(), L"");
    queue.PushOrUpdate(make(L"k"));
    queue.SetCurrentKey(L"k");
    EXPECT_EQ(queue.GetCurrentKey(), L"k");
    // Setting a key that is not queued clears the current key to empty.
    queue.SetCurrentKey(L"gone");
    EXPECT_EQ(queue.GetCurrentKey(), L"");
}

TEST_F(Notifications, DestroyingAQueueDeletesOnlyRecordsNoPopUpHolds) {
    Record* held = nullptr;
    {
        tray::NotificationQueue doomed(agent, SHORT_LOCK_MS);
        doomed.PushOrUpdate(make(L"a"));
        held = make(L"b", 1);
        doomed.PushOrUpdate(held);
        doomed.PushOrUpdate(make(L"c"));
    }
    // a and c have no holders and are deleted. b is left for the test to delete.
    EXPECT_EQ(deletions, 2);
    delete held;
}

TEST_F(Notifications, AQueueLockedElsewhereAnswersEmptyAndChangesNothing) {
    Record* record = make(L"agent-1");
    queue.PushOrUpdate(record);
    traytest::HeldLock other(queue.lock(), traytest::HeldLock::Mode::Exclusive);
    ASSERT_EQ(other.status(), 0u);
    // The exclusive hold elsewhere makes each query answer empty, false or null. The count of 1
    // shows that nothing was taken out.
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Find(record));
    EXPECT_EQ(queue.PeekTail(), nullptr);
    EXPECT_EQ(queue.PopTail(), nullptr);
    Record* another = make(L"agent-2");
    // The record is not queued and not deleted, so the test deletes it.
    EXPECT_EQ(queue.PushOrUpdate(another), tray::NotificationQueue::PushResult::NotQueued);
    EXPECT_FALSE(queue.Remove(record, true));
    EXPECT_FALSE(queue.Detach(record));
    EXPECT_TRUE(agent.notifications().empty());
    EXPECT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(deletions, 0);
    delete another;
}

// The lists go at the program's end with toasts' records still counted as shown: each record is
// deleted once, whether the toast list alone or also the message centre's list held it.
TEST_F(Notifications, TheListsLetGoOfEveryToastsRecordOnceWhenTheyGo) {
    {
        tray::TrayLists lists(agent);
        Record* both = make(L"shown and kept", 1);
        Record* toastOnly = make(L"shown", 1);
        Record* waiting = make(L"waiting");
        lists.toastQueue.PushOrUpdate(both);
        // The same record is queued in a second list, and it must still be deleted only once.
        lists.keptNotifications.PushOrUpdate(both);
        lists.toastQueue.PushOrUpdate(toastOnly);
        lists.incomingNotifications.PushOrUpdate(waiting);
    }
    // One deletion each for both, toastOnly and waiting.
    EXPECT_EQ(deletions, 3);
}

}  // namespace
