/*
 * Runs the tray's clean-up after an agent shutdown: two list models forget their items, then a
 * walk over the quarantine cuts each item's link to its dialog.
 */
#include "AgentStopCleanup.h"

#include "TrayApp.h"

namespace tray {

void detachQuarantineDialogs(CQuarantineArray& list) {
    // A nonzero result from Lock means no lock was taken, and then every link stays as it is.
    if (list.Lock() != 0) return;
    for (int i = 0; i < list.GetCount(); ++i) {
        QuarantineItem& item = *list.GetAt(i);
        if (item.openDialog == nullptr) continue;
        item.openDialog->ForgetItem();
        item.openDialog = nullptr;
    }
    list.Unlock();
}

void forgetAgentListsAfterShutdown(CTrayApp& app) {
    app.lists.allowedList.ForgetAfterAgentStop();
    app.lists.processList.ForgetAfterAgentStop();
    detachQuarantineDialogs(app.lists.quarantineList);
}

}  // namespace tray
