#pragma once
// The queue that carries records from the reader thread to the hidden frame: pushed at the head,
// taken from the tail, so the oldest comes out first. A queued record belongs to the queue, a
// popped one to the caller; records still queued when the queue goes are deleted with it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>

#include "models/ListLock.h"
#include "foundation/TrayLog.h"

namespace tray {

template <class Record>
class LockedPtrQueue {
public:
    // How a record offered to the queue went.
    enum class Admission {
        Queued,   // added at the head; the queue holds it
        Merged,   // it took the place of a queued record of the same thing, which went
        Refused,  // the queue held as many records as it may; the record stays with the caller
        Dropped,  // the lock timed out: the record was deleted, with a tray-log line
    };

    // `droppedLine`: the tray-log line of a record the queue could not take.
    LockedPtrQueue(const wchar_t* droppedLine, std::uint32_t lockTimeoutMs) : lock_(lockTimeoutMs), droppedLine_(droppedLine) {}
    ~LockedPtrQueue() {
        ExclusiveHold hold(lock_);
        if (hold) {
            records_.clear();
            return;
        }
        // Whoever holds the lock may still be using the records: they are left as they are.
        for (std::unique_ptr<Record>& record : records_) record.release();
    }
    LockedPtrQueue(const LockedPtrQueue&) = delete;
    LockedPtrQueue& operator=(const LockedPtrQueue&) = delete;

    // Adds the record at the head; true when queued. A record the queue could not take (its lock
    // timed out) is deleted here, with a tray-log line.
    bool Push(std::unique_ptr<Record> record) {
        if (!record) return false;
        const auto nothingIsTheSame = [](const Record&, const Record&) { return false; };
        return Admit(record, nothingIsTheSame, std::numeric_limits<std::size_t>::max()) == Admission::Queued;
    }

    // Adds a non-null record at the head, unless a queued record is of the same thing
    // (`same(queued, record)`): the record then takes that one's place and the older one is
    // deleted, so that the newer word waits with the older turn. A record of something new that
    // finds `atMost` records queued is refused and stays in `record`; otherwise `record` is emptied.
    template <class Same>
    Admission Admit(std::unique_ptr<Record>& record, Same same, std::size_t atMost) {
        ExclusiveHold hold(lock_);
        if (!hold) {
            record.reset();
            writeTrayLog(droppedLine_);
            return Admission::Dropped;
        }
        for (std::unique_ptr<Record>& queued : records_) {
            if (!same(*queued, *record)) continue;
            queued.swap(record);
            record.reset();
            return Admission::Merged;
        }
        if (records_.size() >= atMost) return Admission::Refused;
        records_.push_front(std::move(record));
        count_ = records_.size();
        return Admission::Queued;
    }

    // The oldest record, now the caller's; null when the queue is empty or its lock cannot be had.
    std::unique_ptr<Record> PopTail() {
        ExclusiveHold hold(lock_);
        if (!hold || records_.empty()) return nullptr;
        std::unique_ptr<Record> oldest = std::move(records_.back());
        records_.pop_back();
        count_ = records_.size();
        return oldest;
    }
    // Read without the lock: a hint that PopTail confirms.
    bool IsEmpty() const { return count_ == 0; }
    // Read without the lock, as IsEmpty.
    std::size_t GetCount() const { return count_; }

    // Shows each queued record to `visit`, oldest first; false when the lock cannot be had.
    template <class Visit>
    bool ForEachOldestFirst(Visit visit) {
        SharedHold hold(lock_);
        if (!hold) return false;
        for (auto record = records_.rbegin(); record != records_.rend(); ++record)
            visit(static_cast<const Record&>(**record));
        return true;
    }

private:
    ListLock lock_;
    // Changed only under lock_ held exclusively.
    std::deque<std::unique_ptr<Record>> records_ GUARDED_BY(lock_);
    std::atomic<std::size_t> count_{0};
    const wchar_t* droppedLine_;
};

}  // namespace tray
