/*
 * Implements the activity list on top of LockedArray. PushFront, PopBack and RemoveAll change the
 * rows under the exclusive hold and copy the new size into the atomic count_, so the count can be
 * read without the lock. The sequence counter is atomic and is kept apart from the lock. Rows sort
 * by date or by their lower-case list text key.
 */
#include "models/CActivityArray.h"

#include "models/DateOrder.h"
#include "foundation/TrayLog.h"

namespace tray {

SortState CActivityArray::sortState{SORT_DATE, false};

CActivityArray::CActivityArray(std::uint32_t lockTimeoutMs) : LockedArray(sortState, lockTimeoutMs) {}

bool CActivityArray::PushFront(std::unique_ptr<ActivityItem> item) {
    if (!item) return false;
    // dropped is declared before the hold, so an evicted row is destroyed only after the hold's
    // destructor has run.
    std::unique_ptr<ActivityItem> dropped;
    ExclusiveHold hold(lock_);
    if (!hold) {
        writeTrayLog(L"CActivityArray could not take an activity row: the list stayed locked.");
        return false;
    }
    items_.insert(items_.begin(), std::move(item));
    // The atomic is read once, so the test and the comparison use the same value. Example: with a
    // maximum of 500, the 501st row pushes out the oldest one.
    const std::uint32_t maximum = maximum_;
    if (maximum != 0 && items_.size() > maximum) {
        dropped = std::move(items_.back());
        items_.pop_back();
    }
    count_ = static_cast<int>(items_.size());
    return true;
}

std::unique_ptr<ActivityItem> CActivityArray::PopBack() {
    ExclusiveHold hold(lock_);
    if (!hold || items_.empty()) return nullptr;
    std::unique_ptr<ActivityItem> oldest = std::move(items_.back());
    items_.pop_back();
    count_ = static_cast<int>(items_.size());
    return oldest;
}

void CActivityArray::RemoveAll() {
    ExclusiveHold hold(lock_);
    if (!hold) return;
    items_.clear();
    count_ = 0;
}

std::wstring CActivityArray::NextSequenceText() { return std::to_wstring(++sequence_); }

void CActivityArray::RaiseSequenceTo(std::uint32_t sequence) {
    std::uint32_t current = sequence_;
    // A failed compare_exchange_weak reloads current, so the loop ends once the counter is at
    // least `sequence` and never lowers it. Example: counter 3, raised to 10, next text "11".
    while (current < sequence && !sequence_.compare_exchange_weak(current, sequence)) {
    }
}

bool CActivityArray::SortsBy(int column) const { return column == SORT_DATE || column == SORT_EVENT; }

int CActivityArray::Compare(const ActivityItem& a, const ActivityItem& b, int column) const {
    if (column == SORT_DATE) return compareDates(a.date, b.date);
    // Every column other than date compares the keys; SortsBy admits only date and event.
    return compareKeys(a.listTextKey, b.listTextKey);
}

}  // namespace tray
