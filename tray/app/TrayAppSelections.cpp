// What the user ticked in the control centre's lists outlives the lists themselves: it is saved
// before a list is asked for again and ticked again once the agent has sent it whole.
#include <algorithm>

#include "app/TrayApp.h"

namespace tray {

namespace {

// Replaces selection with the ids of the ticked items and returns how many items the list holds,
// ticked or not. Null entries are skipped. When the list's exclusive lock cannot be taken, the
// selection stays cleared and 0 is returned.
template <class List, class Id, class IdOf>
int collectTicked(List& list, std::vector<Id>& selection, IdOf idOf) {
    selection.clear();
    ExclusiveHold hold(list.lock());
    if (!hold) return 0;
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i)
        if (const auto* item = list.GetAt(i); item && item->checked) selection.push_back(idOf(*item));
    return count;
}

// Ticks each item whose id is in selection and never unticks, so ticks already set stay. Each item
// costs a linear search of selection. Nothing changes when the lock cannot be taken.
template <class List, class Id, class IdOf>
void tickSelected(List& list, const std::vector<Id>& selection, IdOf idOf) {
    ExclusiveHold hold(list.lock());
    if (!hold) return;
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i) {
        auto* item = list.GetAt(i);
        if (item && std::find(selection.begin(), selection.end(), idOf(*item)) != selection.end()) item->checked = 1;
    }
}

// The id extractors: quarantine and trustee items by their string id, processes by their numeric
// process id.
const std::wstring& quarantineId(const QuarantineItem& item) { return item.id; }
const std::wstring& trusteeId(const TrusteeItem& item) { return item.id; }
std::uint32_t processId(const ProcessItem& item) { return item.processId; }

}  // namespace

int CTrayApp::CollectSelectedQuarantineItems() {
    // selectionLock_ guards the saved selections. Every collect and restore takes it before the
    // list's own lock, always in that order.
    os::PlainLock hold(selectionLock_);
    return collectTicked(lists.quarantineList, selectedQuarantineItems, quarantineId);
}

int CTrayApp::CollectSelectedTrustees() {
    os::PlainLock hold(selectionLock_);
    return collectTicked(lists.allowedList, selectedAllowedItems, trusteeId);
}

int CTrayApp::CollectSelectedProcesses() {
    os::PlainLock hold(selectionLock_);
    return collectTicked(lists.processList, selectedProcesses, processId);
}

void CTrayApp::RestoreQuarantineSelection() {
    os::PlainLock hold(selectionLock_);
    tickSelected(lists.quarantineList, selectedQuarantineItems, quarantineId);
}

void CTrayApp::RestoreTrusteeSelection() {
    os::PlainLock hold(selectionLock_);
    tickSelected(lists.allowedList, selectedAllowedItems, trusteeId);
}

void CTrayApp::RestoreProcessSelection() {
    os::PlainLock hold(selectionLock_);
    tickSelected(lists.processList, selectedProcesses, processId);
}

}  // namespace tray
