/*
 * Keeps records as raw pointers in a std::list, newest at the head, under a ListLock. Lookups and
 * walks take the lock shared, and changes take it exclusively and refresh the unlocked count.
 * Records are found by address or by exact key, first match from the head. Remove and the
 * destructor delete only records whose displayCount is 0, while PopTail, Detach and DetachAll hand
 * records on undeleted.
 */
#include "queues/NotificationQueue.h"

#include <algorithm>
#include <memory>

#include "foundation/TrayLog.h"

namespace tray {

// The key's first five characters are compared with the whole prefix, so "local7" is local and
// "loca" is not.
bool isLocalNotificationKey(const std::wstring& key) { return key.compare(0, 5, LOCAL_NOTIFICATION_PREFIX) == 0; }

NotificationQueue::NotificationQueue(AgentRequests& agent, std::uint32_t lockTimeoutMs) : agent_(agent), lock_(lockTimeoutMs) {}

NotificationQueue::~NotificationQueue() {
    ExclusiveHold hold(lock_);
    if (!hold) return;
    // A record that a pop-up still counts is left for that pop-up, though the list forgets every
    // entry.
    for (Record* record : entries_)
        if (record->displayCount == 0) delete record;
    entries_.clear();
}

NotificationQueue::Entries::iterator NotificationQueue::findEntry(const Record* record) {
    return std::find(entries_.begin(), entries_.end(), record);
}

NotificationQueue::Entries::iterator NotificationQueue::findKey(const std::wstring& key) {
    return std::find_if(entries_.begin(), entries_.end(), [&key](const Record* record) { return record->key == key; });
}

bool NotificationQueue::Find(const Record* record) {
    if (record == nullptr) return false;
    SharedHold hold(lock_);
    return hold && findEntry(record) != entries_.end();
}

// With C, B, A from head to tail, GetNextOf(B) is A, GetPrevOf(B) is C, and GetNextOf(A) is null.
NotificationQueue::Record* NotificationQueue::GetNextOf(const Record* record) {
    SharedHold hold(lock_);
    if (!hold) return nullptr;
    auto found = findEntry(record);
    if (found == entries_.end() || std::next(found) == entries_.end()) return nullptr;
    return *std::next(found);
}

NotificationQueue::Record* NotificationQueue::GetPrevOf(const Record* record) {
    SharedHold hold(lock_);
    if (!hold) return nullptr;
    auto found = findEntry(record);
    if (found == entries_.end() || found == entries_.begin()) return nullptr;
    return *std::prev(found);
}

NotificationQueue::Record* NotificationQueue::FindByKey(const std::wstring& key) {
    SharedHold hold(lock_);
    if (!hold) return nullptr;
    auto found = findKey(key);
    return found == entries_.end() ? nullptr : *found;
}

// Offering the address of a record already queued returns Queued and changes nothing. On a merge,
// the key, place and displayCount stay the queued record's, and the offered record stays the
// caller's.
NotificationQueue::PushResult NotificationQueue::PushOrUpdate(Record* record) {
    if (record == nullptr) return PushResult::NotQueued;
    ExclusiveHold hold(lock_);
    if (!hold) return PushResult::NotQueued;
    auto found = findKey(record->key);
    if (found == entries_.end()) {
        entries_.push_front(record);
        // count_ follows every change so that GetCount can read it without the lock.
        count_ = static_cast<int>(entries_.size());
        return PushResult::Queued;
    }
    Record& queued = **found;
    if (&queued == record) return PushResult::Queued;
    queued.flags = record->flags;
    queued.title = record->title;
    queued.body = record->body;
    queued.durationSeconds = record->durationSeconds;
    queued.expiryTime = record->expiryTime;
    queued.width = record->width;
    queued.height = record->height;
    return PushResult::Merged;
}

NotificationQueue::Record* NotificationQueue::PopTail() {
    ExclusiveHold hold(lock_);
    if (!hold || entries_.empty()) return nullptr;
    Record* oldest = entries_.back();
    erase(std::prev(entries_.end()));
    return oldest;
}

NotificationQueue::Record* NotificationQueue::PeekTail() {
    SharedHold hold(lock_);
    if (!hold || entries_.empty()) return nullptr;
    return entries_.back();
}

bool NotificationQueue::IsEmpty() {
    SharedHold hold(lock_);
    return !hold || entries_.empty();
}

NotificationQueue::Record* NotificationQueue::GetFirst() {
    SharedHold hold(lock_);
    if (!hold) return nullptr;
    Record* first = entries_.empty() ? nullptr : entries_.front();
    // cursor_ is atomic, so it may be set under the shared hold that readers take.
    cursor_ = first;
    return first;
}

NotificationQueue::Record* NotificationQueue::GetNext() {
    SharedHold hold(lock_);
    if (!hold) return nullptr;
    const Record* current = cursor_;
    // A null cursor, or one whose record has left the list, ends the walk and resets the cursor to
    // null.
    auto found = current == nullptr ? entries_.end() : findEntry(current);
    Record* next = (found == entries_.end() || std::next(found) == entries_.end()) ? nullptr : *std::next(found);
    cursor_ = next;
    return next;
}

void NotificationQueue::SetCurrentKey(const std::wstring& key) {
    // The hold is exclusive because currentKey_ is written; a key that is not queued clears it
    // rather than keeping the old value.
    ExclusiveHold hold(lock_);
    if (!hold) return;
    currentKey_ = findKey(key) != entries_.end() ? key : std::wstring();
}

std::wstring NotificationQueue::GetCurrentKey() {
    SharedHold hold(lock_);
    return hold ? currentKey_ : std::wstring();
}

bool NotificationQueue::Remove(Record* record, bool notify) {
    if (record == nullptr) return true;
    ExclusiveHold hold(lock_);
    if (!hold) return false;
    // The agent is told before the lookup, so it hears of the withdrawal even when the list does
    // not hold the record. Local keys are never sent, and a failed send only writes a log line
    // before the removal goes on.
    if (notify && !isLocalNotificationKey(record->key) && !agent_.SendProcessNotificationCmd(record->key, WITHDRAWN_CODE))
        writeTrayLog(L"Notification: Failed to send Process Notification command to the agent.");
    auto found = findEntry(record);
    if (found == entries_.end()) return false;
    erase(found);
    // A record that a pop-up still counts leaves the list but is kept for the pop-up.
    if (record->displayCount == 0) delete record;
    return true;
}

bool NotificationQueue::Detach(Record* record) {
    ExclusiveHold hold(lock_);
    if (!hold) return false;
    auto found = findEntry(record);
    if (found == entries_.end()) return false;
    erase(found);
    return true;
}

std::vector<NotificationQueue::Record*> NotificationQueue::DetachAll() {
    ExclusiveHold hold(lock_);
    if (!hold) return {};
    // The pointers are copied out before clearing, so nothing is deleted and the caller now
    // answers for each record.
    std::vector<Record*> taken(entries_.begin(), entries_.end());
    entries_.clear();
    count_ = 0;
    return taken;
}

void NotificationQueue::erase(Entries::iterator entry) {
    entries_.erase(entry);
    count_ = static_cast<int>(entries_.size());
}

bool NotificationQueue::RemoveByKey(const std::wstring& key, bool notify) {
    // One hold around the lookup and the removal, so the record cannot go in between.
    ExclusiveHold hold(lock_);
    if (!hold) return false;
    auto found = findKey(key);
    // A key that is not queued passes null, and Remove answers that with true.
    return Remove(found == entries_.end() ? nullptr : *found, notify);
}

// The atomic increment gives each call its own number, so the first key of a list is local1 and
// the next is local2.
std::wstring NotificationQueue::NextLocalKey() { return LOCAL_NOTIFICATION_PREFIX + std::to_wstring(++localKeys_); }

}  // namespace tray
