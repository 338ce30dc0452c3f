#include "frame-alerts/FrameAlerts.h"

#include "control-center/CControlCenterDlg.h"
#include "dialogs/CNotificationDlg.h"
#include "dialogs/CRebootDlg.h"
#include "dialogs/CRemovalInProgressDlg.h"
#include "dialogs/CShutdownDetectedDlg.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"

namespace tray {

namespace {

using PushResult = NotificationQueue::PushResult;

// An alert that is open already comes to the person's attention again instead of opening twice.
void focusDialog(CHarbinalDlg* dialog) { os::SetFocus(dialog->GetSafeHwnd()); }

// Makes the alert, remembers it in its slot and shows it under the frame. A window that cannot be
// made drops the dialog, whose destructor empties the slot again.
template <class Dialog>
bool openAlert(Dialog*& slot, os::CWnd& frame) {
    auto* dialog = new Dialog(nullptr);
    slot = dialog;
    return dialog->OpenWindow(Dialog::TEMPLATE_ID, &frame);
}

}  // namespace

void FrameAlerts::CloseRemovalInProgressDialog() { requestSlotClose(app_.removalInProgressDialog); }

void FrameAlerts::OnRebootRequired() {
    CloseRemovalInProgressDialog();
    if (app_.rebootDialog != nullptr) return focusDialog(app_.rebootDialog);
    openAlert(app_.rebootDialog, frame_);
}

void FrameAlerts::OnShutdownDetected() {
    if (app_.shutdownDetectedDialog != nullptr) return focusDialog(app_.shutdownDetectedDialog);
    openAlert(app_.shutdownDetectedDialog, frame_);
}

void FrameAlerts::OnRemovalInProgress() {
    if (app_.removalInProgressDialog != nullptr) return focusDialog(app_.removalInProgressDialog);
    if (app_.uiSettings.ShowMalwareRemovalInProgress == 0) return;
    if (openAlert(app_.removalInProgressDialog, frame_)) app_.removalInProgress = 1;
}

void FrameAlerts::OnRebootStillNeeded() {
    CloseRemovalInProgressDialog();
    app_.removalInProgress = 0;
}

void FrameAlerts::OnNotification() {
    TrayLists& lists = app_.lists;
    // One record for each message: the reader posts one for every record it queues, so the frame
    // meets the notifications in the order the agent sent them among its detections and removals,
    // which close a shown toast. Taking every queued record at once would open a toast the agent
    // sent after a removal before the frame came to that removal, which would then close it.
    if (vq::NotificationMsgStruct* record = lists.incomingNotifications.PopTail()) {
        // The holder count is the tray's own: whatever the message carried in that field counts
        // no toast.
        record->displayCount = 0;
        const bool withdraws = (record->flags & NotificationQueue::WITHDRAWS_EARLIER) != 0;

        // The toast list counts the record's toast only when it took the record; a record merged
        // into a queued one of its key is shown by that one's toast.
        PushResult toastResult = PushResult::Merged;
        bool toastDue = false;
        if ((record->flags & NotificationQueue::SHOW_AS_POPUP) != 0 && !withdraws) {
            const bool noToastShown = lists.toastQueue.IsEmpty();
            toastResult = lists.toastQueue.PushOrUpdate(record);
            if (toastResult == PushResult::Queued) {
                ++record->displayCount;
                toastDue = noToastShown;
            }
        }

        PushResult centreResult = PushResult::Merged;
        const bool forMessageCentre = (record->flags & NotificationQueue::KEEP_IN_MESSAGE_CENTRE) != 0;
        if (forMessageCentre) {
            if (withdraws)
                lists.keptNotifications.RemoveByKey(record->key, true);
            else
                centreResult = lists.keptNotifications.PushOrUpdate(record);
        }

        // A record no list holds is done with; one that went into a list lives on there.
        if (toastResult != PushResult::Queued && centreResult != PushResult::Queued) {
            delete record;
        } else if (toastDue) {
            // Opened once both lists had the record: a toast whose window cannot be made lets go of it.
            CNotificationDlg::Open(record, &frame_);
        }
        // The status page's message centre and its counter follow the list without a click.
        CControlCenterDlg* centre = app_.controlCenter;
        if (forMessageCentre && centre != nullptr && os::IsWindow(centre->GetSafeHwnd())) centre->RefreshIfStatusPage();
    }
}

}  // namespace tray
