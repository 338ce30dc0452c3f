#pragma once
// The locked array of owned items under every list model of the tray program. The dispatcher adds
// on the reader thread while the dialogs read on the user-interface thread; every change of the
// array or of an item's flags is made under the exclusive lock, reads under the shared lock. A take
// that times out makes the operation give up with its empty result (count 0, null, no change).
//
// Pointers from GetAt are borrowed: a caller that loops over the list holds its lock() around the
// whole loop (ExclusiveHold or SharedHold) and calls GetCount and GetAt inside it (the exclusive
// holder may take the lock again).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/ListLock.h"
#include "models/SortState.h"

namespace tray {

template <class Item>
class LockedArray {
public:
    LockedArray(SortState& sortState, std::uint32_t lockTimeoutMs) : lock_(lockTimeoutMs), sortState_(sortState) {}
    virtual ~LockedArray() {
        ExclusiveHold hold(lock_);
        if (hold) {
            items_.clear();
            return;
        }
        // Whoever holds the lock may still be using the items: they are left as they are.
        for (std::unique_ptr<Item>& item : items_) item.release();
    }
    LockedArray(const LockedArray&) = delete;
    LockedArray& operator=(const LockedArray&) = delete;

    // The number of items; 0 when the lock cannot be had.
    int GetCount() {
        SharedHold hold(lock_);
        return hold ? static_cast<int>(items_.size()) : 0;
    }
    // The item at the index; null outside 0..count-1 or when the lock cannot be had.
    Item* GetAt(int index) {
        SharedHold hold(lock_);
        if (!hold || index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
        return items_[static_cast<std::size_t>(index)].get();
    }

    // The lock a caller holds over a sequence of calls.
    ListLock& lock() RETURN_CAPABILITY(lock_) { return lock_; }

    // True when any item's check box is ticked; false also when the lock cannot be had.
    bool AnyChecked() {
        SharedHold hold(lock_);
        if (!hold) return false;
        return std::any_of(items_.begin(), items_.end(), [](const std::unique_ptr<Item>& item) { return item->checked != 0; });
    }

    // Orders the items by the kind's column and direction; nothing without a column, for a column
    // the list has no key for, or when the lock cannot be had. Items with equal keys keep no defined
    // order. Only the pointers move.
    void Sort() {
        const int column = sortState_.column();
        if (column == SORT_NONE || !SortsBy(column)) return;
        ExclusiveHold hold(lock_);
        if (!hold || items_.size() < minimumToSort()) return;
        const int direction = sortState_.ascending() ? 1 : -1;
        std::sort(items_.begin(), items_.end(), [this, column, direction](const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b) {
            return direction * Compare(*a, *b, column) < 0;
        });
    }
    // The same column again turns the direction, another column keeps it; then sorts. A column the
    // list has no key for changes nothing.
    void SortBy(int column) {
        if (!SortsBy(column)) return;
        sortState_.selectColumn(column);
        Sort();
    }
    std::wstring GetSortArrowHtml(int column) const { return sortState_.arrowHtml(column); }

    // The control centre's cached markup of the page's table and of the rows' details: rebuilt
    // under the list's exclusive lock, bound to the page under its shared lock.
    std::wstring tableHtml GUARDED_BY(lock_);
    std::wstring detailsHtml GUARDED_BY(lock_);

protected:
    // Whether the list has a key for the column, and the ascending order of two items by it.
    virtual bool SortsBy(int column) const = 0;
    virtual int Compare(const Item& a, const Item& b, int column) const = 0;
    // Lists of fewer items are left alone.
    virtual std::size_t minimumToSort() const { return 2; }

    // Appends under the exclusive lock; on a time-out the item comes back to the caller.
    std::unique_ptr<Item> tryAppend(std::unique_ptr<Item> item) {
        ExclusiveHold hold(lock_);
        if (!hold) return item;
        items_.push_back(std::move(item));
        return nullptr;
    }

    ListLock lock_;
    // Changed only under lock_ held exclusively.
    std::vector<std::unique_ptr<Item>> items_ GUARDED_BY(lock_);

private:
    SortState& sortState_;
};

}  // namespace tray
