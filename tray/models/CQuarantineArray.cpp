/*
 * The quarantine list, whose items may each be linked to an open dialog. The destructor, DeleteAt,
 * RemoveById, RemoveAll and a refused Add all run closeDialogOf on an item before it is deleted.
 * Detach takes an item out without touching its dialog link and hands it to the caller. LinkDialog
 * and UnlinkDialog set and clear the link under the list's exclusive hold, and closeDialogOf also
 * takes the separate link lock. RequestFromAgent empties the list and sets requested_ before it
 * sends, and clears requested_ again when the send fails.
 */
#include "models/CQuarantineArray.h"

#include <algorithm>

#include "models/DateOrder.h"
#include "foundation/TrayLog.h"

namespace tray {

namespace {

constexpr std::uint32_t REQUEST_FAILED_LINE = 237;

// Unlinks the item's dialog and asks it to close. The dialog only clears a pointer and receives a
// posted message, so this may run on the reader thread and under the list's lock; a dialog that is
// going meanwhile has unlinked itself under the link's lock.
void closeDialogOf(QuarantineItem& item) {
    os::PlainLock link(quarantineDialogLinkLock());
    if (item.openDialog == nullptr) return;
    item.openDialog->ForgetItem();
    item.openDialog->PostCloseRequest();
    item.openDialog = nullptr;
}

}  // namespace

SortState CQuarantineArray::sortState{SORT_DATE, false};

CQuarantineArray::CQuarantineArray(AgentRequests& agent, std::uint32_t lockTimeoutMs)
    : LockedArray(sortState, lockTimeoutMs), agent_(agent) {}

CQuarantineArray::~CQuarantineArray() {
    ExclusiveHold hold(lock_);
    if (!hold) return;
    for (std::unique_ptr<QuarantineItem>& item : items_) closeDialogOf(*item);
    items_.clear();
}

bool CQuarantineArray::Add(std::unique_ptr<QuarantineItem> item) {
    if (!item) return false;
    std::unique_ptr<QuarantineItem> refused = tryAppend(std::move(item));
    if (!refused) return true;
    // The refused item never entered the list. Its dialog is closed here, before the item is
    // deleted when the function returns.
    closeDialogOf(*refused);
    writeTrayLog(L"CQuarantineArray could not take a quarantine item: the list stayed locked.");
    return false;
}

void CQuarantineArray::DeleteAt(int index) {
    // removed is declared outside the block, so the item is destroyed after the hold has released
    // the lock.
    std::unique_ptr<QuarantineItem> removed;
    {
        ExclusiveHold hold(lock_);
        if (!hold || index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
        removed = std::move(items_[static_cast<std::size_t>(index)]);
        items_.erase(items_.begin() + index);
        // The link is changed only under the lock, the dialog's own pointer included.
        closeDialogOf(*removed);
    }
}

void CQuarantineArray::RemoveById(const std::wstring& id) {
    std::unique_ptr<QuarantineItem> removed;
    ExclusiveHold hold(lock_);
    if (!hold) return;
    // Only the first item with this id is removed.
    auto found = std::find_if(items_.begin(), items_.end(), [&id](const std::unique_ptr<QuarantineItem>& item) { return item->id == id; });
    if (found == items_.end()) return;
    removed = std::move(*found);
    items_.erase(found);
    closeDialogOf(*removed);
    hold.release();
}

std::unique_ptr<QuarantineItem> CQuarantineArray::Detach(const QuarantineItem* item) {
    ExclusiveHold hold(lock_);
    if (!hold) return nullptr;
    // Items are compared by address, so a pointer to an item the list no longer holds gives null.
    auto found = std::find_if(items_.begin(), items_.end(), [item](const std::unique_ptr<QuarantineItem>& held) { return held.get() == item; });
    if (found == items_.end()) return nullptr;
    std::unique_ptr<QuarantineItem> detached = std::move(*found);
    items_.erase(found);
    return detached;
}

QuarantineItem* CQuarantineArray::FindById(const std::wstring& id) {
    SharedHold hold(lock_);
    if (!hold) return nullptr;
    for (const std::unique_ptr<QuarantineItem>& item : items_)
        if (item->id == id) return item.get();
    return nullptr;
}

void CQuarantineArray::RemoveAll() {
    ExclusiveHold hold(lock_);
    if (!hold) return;
    for (std::unique_ptr<QuarantineItem>& item : items_) closeDialogOf(*item);
    items_.clear();
    // Clearing requested_ lets the next RequestFromAgent send again.
    requested_ = false;
}

void CQuarantineArray::RequestFromAgent() {
    // There is no 20-second throttle here: while requested_ is set, no further request goes out
    // until RemoveAll or a failed send clears it.
    if (agent_.GetRegistrationState() != REGISTERED_WITH_AGENT || requested_) return;
    {
        ExclusiveHold hold(lock_);
        if (!hold) return;
        RemoveAll();
        // RemoveAll clears requested_, so the flag is set after it.
        requested_ = true;
    }
    // The command is sent after the hold is released, so the list is not locked while the agent is
    // asked.
    if (agent_.SendRequestInfoCmd(RequestKind::Quarantine)) return;
    requested_ = false;
    writeTrayLog(L"CQuarantineArray failed to send RequestInfoCmd to the agent.", REQUEST_FAILED_LINE);
}

bool CQuarantineArray::LinkDialog(QuarantineItem* item, QuarantineItemDialog* dialog) {
    ExclusiveHold hold(lock_);
    if (!hold) return false;
    // The link is set only while the list still holds the item. False tells the dialog that its
    // item is gone.
    const bool held = std::any_of(items_.begin(), items_.end(), [item](const std::unique_ptr<QuarantineItem>& entry) { return entry.get() == item; });
    if (held) item->openDialog = dialog;
    return held;
}

void CQuarantineArray::UnlinkDialog(const QuarantineItemDialog* dialog) {
    ExclusiveHold hold(lock_);
    if (!hold) return;
    for (std::unique_ptr<QuarantineItem>& item : items_)
        if (item->openDialog == dialog) item->openDialog = nullptr;
}

bool CQuarantineArray::SortsBy(int column) const {
    return column == SORT_FILE_NAME || column == SORT_DATE || column == SORT_USER;
}

int CQuarantineArray::Compare(const QuarantineItem& a, const QuarantineItem& b, int column) const {
    switch (column) {
    case SORT_FILE_NAME:
        return compareKeys(a.GetDisplayName(), b.GetDisplayName());
    case SORT_DATE:
        return compareDates(a.date, b.date);
    default:
        // The default is the user column, the third one SortsBy admits.
        return compareKeys(a.user, b.user);
    }
}

}  // namespace tray
