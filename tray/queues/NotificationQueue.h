#pragma once
// A keyed, locked list of notification records, newest at the head. The tray has three: the
// agent's notifications on their way from the reader thread to the hidden frame, the records kept
// for the message centre, and the pop-ups shown one after the other.
//
// One record may sit in more than one list. Its last field counts the pop-ups still due for it;
// a list deletes a record it removes only while that count is 0, and PushOrUpdate never deletes:
// whoever offered a record to the lists deletes it only when none of them holds it.
#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "models/AgentRequests.h"
#include "Kernel/AgentMessages.h"
#include "models/ListLock.h"

namespace tray {

// Keys of the notifications the tray made itself begin with this (compared exactly).
constexpr const wchar_t* LOCAL_NOTIFICATION_PREFIX = L"local";

bool isLocalNotificationKey(const std::wstring& key);

class NotificationQueue {
public:
    using Record = vq::NotificationMsgStruct;

    // Flags of a record.
    static constexpr std::uint8_t KEEP_IN_MESSAGE_CENTRE = 0x01;
    static constexpr std::uint8_t SHOW_AS_POPUP = 0x02;
    static constexpr std::uint8_t WITHDRAWS_EARLIER = 0x40;
    // The answer sent to the agent for a notification withdrawn by the user.
    static constexpr std::uint32_t WITHDRAWN_CODE = 2;

    enum class PushResult {
        Queued,     // added at the head; the list holds the record
        Merged,     // a record with its key was queued and took its contents; the list does not hold it
        NotQueued,  // null record, or the lock could not be had
    };

    explicit NotificationQueue(AgentRequests& agent, std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS);
    // Deletes the records no pop-up still holds; nothing when the lock cannot be had.
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // Whether the list holds the record; false for null or when the lock cannot be had.
    bool Find(const Record* record);
    // The record after it (towards the tail, the older side) or before it; null at the end, for a
    // record the list does not hold, or when the lock cannot be had.
    Record* GetNextOf(const Record* record);
    Record* GetPrevOf(const Record* record);
    // The record with exactly this key, else null.
    Record* FindByKey(const std::wstring& key);

    // A record whose key is queued: the queued one takes over its flags, title, body, duration,
    // expiry, width and height, keeping its place and holder count. Otherwise the record is added
    // at the head.
    PushResult PushOrUpdate(Record* record);
    // The oldest record, taken off the list (not deleted); null when empty.
    Record* PopTail();
    // The oldest record, left in the list; null when empty.
    Record* PeekTail();
    // True also when the lock cannot be had, so callers skip work rather than wait.
    bool IsEmpty();
    // Read without the lock.
    int GetCount() const { return count_; }

    // The shared cursor: GetFirst puts it at the head, GetNext moves it one record towards the tail;
    // null at the end or when the cursor's record has left the list.
    Record* GetFirst();
    Record* GetNext();

    // The lock a caller that walks the list itself holds exclusively.
    ListLock& lock() RETURN_CAPABILITY(lock_) { return lock_; }

    // The current key becomes the key when a record with it is queued, else empty.
    void SetCurrentKey(const std::wstring& key);
    std::wstring GetCurrentKey();

    // Takes the record off the list and deletes it when no pop-up holds it. With `notify` and an
    // agent's key, the agent is first told it was withdrawn, also when the list does not hold it.
    // True for a null record and for a removed one; false when the list does not hold the record
    // or the lock cannot be had (then nothing is sent).
    bool Remove(Record* record, bool notify);
    bool RemoveByKey(const std::wstring& key, bool notify);
    // Takes the record off the list without deleting it, whatever its holder count: another list
    // still holds it. False when the list does not hold it or the lock cannot be had.
    bool Detach(Record* record);
    // Takes every record out of the list without deleting any; the caller has them.
    std::vector<Record*> DetachAll();

    // "local" followed by the next number of this list, from 1.
    std::wstring NextLocalKey();

private:
    using Entries = std::list<Record*>;
    // The caller holds the lock.
    Entries::iterator findEntry(const Record* record) REQUIRES_SHARED(lock_);
    Entries::iterator findKey(const std::wstring& key) REQUIRES_SHARED(lock_);
    void erase(Entries::iterator entry) REQUIRES(lock_);

    AgentRequests& agent_;
    ListLock lock_;
    // Changed only under lock_ held exclusively.
    Entries entries_ GUARDED_BY(lock_);
    std::wstring currentKey_ GUARDED_BY(lock_);
    std::atomic<const Record*> cursor_{nullptr};
    std::atomic<int> count_{0};
    std::atomic<std::uint32_t> localKeys_{0};
};

}  // namespace tray
