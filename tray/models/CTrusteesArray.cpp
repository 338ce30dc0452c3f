/*
 * Builds the allowed-items list on the shared agent-list base, passing it this list's request
 * identity, sort state, agent, clock and lock time-out. It adds deletion by index and lookup by
 * id, and gives the base's Sort and SortBy their keys through SortsBy and Compare.
 */
#include "models/CTrusteesArray.h"

#include "models/DateOrder.h"

namespace tray {

namespace {

const AgentListIdentity ALLOWED_LIST{RequestKind::AllowedItems, L"CTrusteesArray failed to send RequestInfoCmd to the agent.",
                                     210, L"CTrusteesArray could not take an allowed item: the list stayed locked."};

}  // namespace

SortState CTrusteesArray::sortState{SORT_FILE_NAME, true};

CTrusteesArray::CTrusteesArray(AgentRequests& agent, MonotonicClock clock, std::uint32_t lockTimeoutMs)
    : CAgentArrayBase(ALLOWED_LIST, sortState, agent, std::move(clock), lockTimeoutMs) {}

void CTrusteesArray::DeleteAt(int index) {
    // Declared before the hold, so it is destroyed after it: the removed item is deleted only once
    // the lock is free.
    std::unique_ptr<TrusteeItem> removed;
    ExclusiveHold hold(lock_);
    if (!hold || index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
    removed = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    // Lets go first, so the item's destructor runs outside the lock.
    hold.release();
}

TrusteeItem* CTrusteesArray::FindById(const std::wstring& id) {
    // A timed-out take returns null, as when no id matches.
    SharedHold hold(lock_);
    if (!hold) return nullptr;
    for (const std::unique_ptr<TrusteeItem>& item : items_)
        if (item->id == id) return item.get();
    return nullptr;
}

bool CTrusteesArray::SortsBy(int column) const {
    return column == SORT_FILE_NAME || column == SORT_DATE || column == SORT_USER;
}

int CTrusteesArray::Compare(const TrusteeItem& a, const TrusteeItem& b, int column) const {
    switch (column) {
    case SORT_FILE_NAME:
        return compareKeys(a.GetName(), b.GetName());
    case SORT_DATE:
        return compareDates(a.date, b.date);
    default:
        // SortsBy admits only columns 3, 4 and 5, so the default here is the user column.
        return compareKeys(a.user, b.user);
    }
}

}  // namespace tray
