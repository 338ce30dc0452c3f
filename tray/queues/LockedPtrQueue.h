#pragma once
// The queue that carries records from the reader thread to the hidden frame: pushed at the head,
// taken from the tail, so the oldest comes out first. A queued record belongs to the queue, a
// popped one to the caller; records still queued when the queue goes are deleted with it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "models/ListLock.h"
#include "foundation/TrayLog.h"

namespace tray {

template <class Record>
class LockedPtrQueue {
public:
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
        ExclusiveHold hold(lock_);
        if (!hold) {
            writeTrayLog(droppedLine_);
            return false;
        }
        records_.push_front(std::move(record));
        count_ = records_.size();
        return true;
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

private:
    ListLock lock_;
    // Changed only under lock_ held exclusively.
    std::deque<std::unique_ptr<Record>> records_ GUARDED_BY(lock_);
    std::atomic<std::size_t> count_{0};
    const wchar_t* droppedLine_;
};

}  // namespace tray
