#include "UpdateDialogsLink.h"

#include "TrayApp.h"
#include "TrayLog.h"

namespace tray {

// The update dialogs are not part of this program yet: until they are, the check for updates is
// logged and no dialog opens, so the caller sends nothing to the agent.
bool openUpdateCheckDialog(CTrayApp&, CControlCenterDlg&) {
    writeTrayLog(L"The update-check dialog is not available; the check for updates was not started.");
    return false;
}

void focusUpdateCheckDialog(CTrayApp&) {}

void closeUpdateDialogs(CTrayApp&) {}

}  // namespace tray
