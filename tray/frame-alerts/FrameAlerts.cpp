/*
 * Routes the hidden frame's messages to the tray's alert handlers and closes the agent's dialogs.
 * OnDialogMessage checks the support-submission message first, then WM_COMMAND by its command id,
 * then the fixed message numbers; any other message is ignored. CloseAgentDialogs works on the
 * dialog pointers, flags and lists held by the application object passed to the constructor.
 */
#include "frame-alerts/FrameAlerts.h"

#include "dialogs/CHarbinalDlg.h"
#include "dialogs/CRebootDlg.h"
#include "dialogs/CRemovalInProgressDlg.h"
#include "dialogs/CShutdownDetectedDlg.h"
#include "dialogs/CSubmitSupportDlg.h"
#include "dialogs/CUpdateAvailableDlg.h"
#include "dialogs/CUpdateCheckDlg.h"
#include "dialogs/CUpdateErrorDlg.h"
#include "dialogs/CUpdateProgressDlg.h"
#include "dialogs/CUpdateUnavailableDlg.h"
#include "dialogs/DialogSlot.h"
#include "frame/SystemTrayIcon.h"
#include "app/TrayApp.h"

namespace tray {

FrameAlerts::FrameAlerts(CTrayApp& app, CHiddenFrame& frame) : app_(app), frame_(frame) {}

void FrameAlerts::OnDialogMessage(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    // Checked before the switch because its number is a field of the application, not a constant.
    // The != 0 test keeps message 0 from matching while that field is 0.
    if (message == app_.submitForSupportMessage && message != 0) return OnSubmitForSupport();
    if (message == os::WM_COMMAND) {
        // Both ids are tested; any other command is dropped.
        if (wParam == ID_STOP_AGENT) OnStopAgent();
        if (wParam == ID_HELP) OnHelp();
        return;
    }
    switch (message) {
    case WM_REBOOT_REQUIRED: return OnRebootRequired();
    case WM_THREAT_DETECTED: return OnMalwareDetected();
    case WM_AGENT_SHUTDOWN_DETECTED: return OnShutdownDetected();
    case WM_NOTIFICATION_QUEUED: return OnNotification();
    case WM_TRUSTED_IMAGE_CHANGED: return OnTrustedChanged();
    case WM_REMOVAL_STARTED: return OnRemovalInProgress();
    case WM_ITEM_REMOVED: return OnMalwareRemoved();
    case WM_ITEM_RESTORED: return OnRestorationFinished();
    case WM_UPDATE_AVAILABLE: return OnUpdateAvailable(lParam);
    case WM_UPDATE_UNAVAILABLE: return OnUpdateUnavailable(lParam);
    case WM_UPDATE_ERROR: return OnUpdateError(lParam);
    case WM_UPDATE_DOWNLOADED: return OnUpdateDownloaded(lParam);
    case WM_REFRESH_PAGE: return OnRefreshPage(lParam);
    case WM_OPEN_URL: return OnOpenUrl(lParam);
    case WM_ACTIVITY_QUEUED: return OnActivityItem();
    case WM_REBOOT_STILL_NEEDED: return OnRebootStillNeeded();
    case WM_CONFIG_VERSION_CHANGED: return OnConfigVersionChanged();
    case WM_REQUEST_SHOWN_LIST: return OnRequestShownList(lParam);
    case WM_LANGUAGE_CHANGED: return OnLanguageChanged();
    default: return;
    }
}

void FrameAlerts::CloseAgentDialogs() {
    CloseRemovalInProgressDialog();
    if (CHarbinalDlg* detection = app_.detectionDialog) {
        // The slot and the removal flag are cleared before the close request, so nothing reached
        // while closing sees this dialog as the current one.
        app_.detectionDialog = nullptr;
        app_.removalInProgress = 0;
        detection->RequestClose();
    }
    if (app_.rebootDialog != nullptr) {
        // An open reboot dialog also ends the removal state.
        app_.removalInProgress = 0;
        requestSlotClose(app_.rebootDialog);
    }
    requestSlotClose(app_.shutdownDetectedDialog);
    // Their items' removed and restored dialogs are unlinked and asked to close on the way.
    app_.lists.quarantineList.RemoveAll();
    app_.lists.removedList.RemoveAll();
    // The update is cancelled before its dialogs are asked to close.
    app_.CancelUpdate(false);
    requestSlotClose(app_.updateAvailableDialog);
    requestSlotClose(app_.updateCheckDialog);
    requestSlotClose(app_.updateErrorDialog);
    requestSlotClose(app_.updateProgressDialog);
    requestSlotClose(app_.updateUnavailableDialog);
    // Ends the form's loop; the loop's handler deletes the form and clears its slot.
    requestSlotClose(app_.supportSubmissionDialog);
}

}  // namespace tray
