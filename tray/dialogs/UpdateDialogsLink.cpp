#include "dialogs/UpdateDialogsLink.h"

#include "control-center/CControlCenterDlg.h"
#include "dialogs/CUpdateCheckDlg.h"
#include "dialogs/CUpdateProgressDlg.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"

namespace tray {

bool openUpdateCheckDialog(CTrayApp& app, CControlCenterDlg& owner) {
    auto* check = new CUpdateCheckDlg(app);
    app.updateCheckDialog = check;
    // A window that cannot be made has deleted the dialog and cleared its slot.
    return check->Open(&owner);
}

void focusUpdateCheckDialog(CTrayApp& app) {
    if (app.updateCheckDialog != nullptr) os::SetFocus(app.updateCheckDialog->GetSafeHwnd());
}

void closeUpdateDialogs(CTrayApp& app) {
    requestSlotClose(app.updateCheckDialog);
    requestSlotClose(app.updateProgressDialog);
}

}  // namespace tray
