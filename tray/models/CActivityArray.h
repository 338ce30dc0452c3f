#pragma once
// Activity rows, newest first. Two lists hold them: the hand-over list, which the dispatcher pushes
// on the reader thread and the user-interface thread drains, and the page list of the control
// centre (page 5), filled from the hand-over list and from the event logs at start. Both share one
// sort order.
//
// The count is also kept as an atomic, so the dispatcher can read it without the lock; GetAt takes
// no lock: its caller holds lock().
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "models/ActivityItem.h"
#include "models/LockedArray.h"

namespace tray {

class CActivityArray : public LockedArray<ActivityItem> {
public:
    // The most rows the page list keeps once the event logs are opened.
    static constexpr std::uint32_t PAGE_MAXIMUM = 500;
    // Columns 4 date and 6 event; at first by date, newest first.
    static SortState sortState;

    explicit CActivityArray(std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS);

    // Inserts the row at the front; above the maximum (0: none) the oldest row is deleted. True when
    // the list took the row; a row it could not take is deleted here, with a tray-log line.
    bool PushFront(std::unique_ptr<ActivityItem> item);
    // Removes and hands over the oldest row; null when the list is empty or the lock cannot be had.
    std::unique_ptr<ActivityItem> PopBack();
    // Deletes every row; the maximum and the sequence counter stay.
    void RemoveAll();

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    // The caller holds the lock. Null outside 0..count-1.
    ActivityItem* GetAt(int index) REQUIRES_SHARED(lock_) {
        if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
        return items_[static_cast<std::size_t>(index)].get();
    }

    void SetMaximum(std::uint32_t maximum) { maximum_ = maximum; }
    std::uint32_t GetMaximum() const { return maximum_; }
    // The next sequence number as decimal text.
    std::wstring NextSequenceText();
    // The counter goes on after the highest sequence number read back from the user's log.
    void RaiseSequenceTo(std::uint32_t sequence);

protected:
    bool SortsBy(int column) const override;
    int Compare(const ActivityItem& a, const ActivityItem& b, int column) const override;
    std::size_t minimumToSort() const override { return 1; }

private:
    std::atomic<int> count_{0};
    std::atomic<std::uint32_t> maximum_{0};
    std::atomic<std::uint32_t> sequence_{0};
};

}  // namespace tray
