#pragma once
// The quarantined items. Two lists hold them: the quarantine list the control centre shows (page 1),
// in which restored items wait for their dialog, and the removed-item list, which holds each item
// the agent has just removed until the hidden frame opens its threat-removed dialog and moves it
// over. Both share one sort order.
//
// The quarantine list is asked of the agent once per registration (request kind 0): the flag is set
// and the list emptied under the exclusive lock before the request goes, so the agent's first items
// cannot be wiped by it; a failed send clears the flag again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "models/AgentRequests.h"
#include "models/LockedArray.h"
#include "models/QuarantineItem.h"

namespace tray {

class CQuarantineArray : public LockedArray<QuarantineItem> {
public:
    // Columns 3 file name, 4 date, 5 user; at first by date, newest first.
    static SortState sortState;

    explicit CQuarantineArray(AgentRequests& agent, std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS);
    ~CQuarantineArray() override;

    // Appends the item; true when the list took it. An item the list could not take is deleted
    // here, its dialog unlinked and asked to close, with a tray-log line.
    bool Add(std::unique_ptr<QuarantineItem> item);
    // Removes the item at the index, then unlinks its dialog, asks it to close and deletes the item;
    // nothing outside 0..count-1.
    void DeleteAt(int index);
    // Removes the first item with exactly this id, unlinks its dialog, asks it to close and deletes
    // it; nothing when none has it.
    void RemoveById(const std::wstring& id);
    // Takes this very item out of the list without deleting it and hands it to the caller; null
    // when the list does not hold it.
    std::unique_ptr<QuarantineItem> Detach(const QuarantineItem* item);
    // The first item with exactly this id, else null; borrowed.
    QuarantineItem* FindById(const std::wstring& id);
    // Deletes every item, unlinking and closing their dialogs, and clears requested.
    void RemoveAll();
    // Asks the agent for the list while the tray is registered and the list was not asked for since
    // it was last emptied.
    void RequestFromAgent();
    // The tray asks again after a new registration.
    void ClearRequested() { requested_ = false; }
    bool IsRequested() const { return requested_; }

    // Links the item of this list and the dialog that shows it (the dialog keeps its own pointer to
    // the item); false when the lock cannot be had or the list does not hold the item.
    bool LinkDialog(QuarantineItem* item, QuarantineItemDialog* dialog);
    // The dialog is going: every item of this list that points to it forgets it.
    void UnlinkDialog(const QuarantineItemDialog* dialog);

protected:
    bool SortsBy(int column) const override;
    int Compare(const QuarantineItem& a, const QuarantineItem& b, int column) const override;

private:
    AgentRequests& agent_;
    std::atomic<bool> requested_{false};
};

}  // namespace tray
