#include "UpdateDialogsLink.h"

#include "CControlCenterDlg.h"
#include "CUpdateCheckDlg.h"
#include "CUpdateProgressDlg.h"
#include "DialogSlot.h"
#include "TrayApp.h"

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
