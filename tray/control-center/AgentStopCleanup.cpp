/*
 * Stops the agent at the user's request and then clears the tray's agent-fed state. Any update
 * under way is cancelled first, then the shutdown is sent. Only after it was sent are the process
 * count, the allowed and process lists and the quarantine dialog links reset.
 */
#include "control-center/AgentStopCleanup.h"

#include "app/TrayApp.h"
#include "dialogs/UpdateDialogsLink.h"

namespace tray {

void detachQuarantineDialogs(CQuarantineArray& list) {
    ExclusiveHold hold(list.lock());
    if (!hold) return;
    for (int i = 0; i < list.GetCount(); ++i) {
        QuarantineItem& item = *list.GetAt(i);
        if (item.openDialog == nullptr) continue;
        item.openDialog->ForgetItem();
        item.openDialog = nullptr;
    }
}

bool requestAgentStop(CTrayApp& app) {
    if (app.updateInProgress != 0) {
        closeUpdateDialogs(app);
        app.CancelUpdate(false);
    }
    if (!app.SendAuthorisedShutdownCmd()) return false;
    app.processCount = 0;
    forgetAgentListsAfterShutdown(app);
    return true;
}

void forgetAgentListsAfterShutdown(CTrayApp& app) {
    app.lists.allowedList.ForgetAfterAgentStop();
    app.lists.processList.ForgetAfterAgentStop();
    detachQuarantineDialogs(app.lists.quarantineList);
}

}  // namespace tray
