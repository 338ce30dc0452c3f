#include "frame-alerts/FrameAlerts.h"

#include <memory>
#include <string>

#include "dialogs/CMalwareDetectedDlg.h"
#include "dialogs/CMalwareRemovedDlg.h"
#include "dialogs/CNotificationDlg.h"
#include "dialogs/CSaveYourWorkDlg.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr std::uint32_t MSG_NOT_REMOVED = 0x7000E;

}  // namespace

void FrameAlerts::OnMalwareDetected() {
    if (app_.lists.detectedThreats.IsEmpty()) return;
    CNotificationDlg::CloseShown();
    CloseRemovalInProgressDialog();
    // One detection is shown at a time; one that comes meanwhile waits in the queue, which holds a
    // person's worth of them (DetectedThreatQueue::Offer), until the open dialog goes and asks for it.
    if (app_.detectionDialog != nullptr) return;
    std::unique_ptr<DetectedThreat> threat = app_.lists.detectedThreats.PopTail();
    if (!threat) return;
    const vq::UiSettings& settings = app_.uiSettings;
    CHarbinalDlg* dialog = nullptr;
    os::UINT templateId = 0;
    if (settings.AutoRemoveMalware == 0) {
        dialog = new CMalwareDetectedDlg(std::move(threat), nullptr);
        templateId = CMalwareDetectedDlg::TEMPLATE_ID;
    } else if (settings.ShowSaveYourDocuments != 0) {
        dialog = new CSaveYourWorkDlg(std::move(threat), nullptr);
        templateId = CSaveYourWorkDlg::TEMPLATE_ID;
    }
    if (dialog != nullptr) {
        // Stored first: a dialog whose window cannot be made clears the slot as it goes.
        app_.detectionDialog = dialog;
        dialog->OpenWindow(templateId, &frame_);
        return;
    }
    if (!app_.SendProcessDetectedNodeCmd(threat->nodeId, DETECTION_ACTION_REMOVE, settings.AutoSubmissions != 0 ? 1 : 0))
        os::MessageBoxW(frame_.GetSafeHwnd(), loadMessageText(MSG_NOT_REMOVED).c_str(), app_.GetAppTitle().c_str(),
                        os::MB_ICONERROR);
    // Answered here with no dialog to ask for the next: the ones a dialog held back come now.
    askForNextDetection(app_);
}

void FrameAlerts::OnMalwareRemoved() {
    CNotificationDlg::CloseShown();
    CloseRemovalInProgressDialog();
    // The icon's balloon told that the threat is being removed; now that the removal is over it goes
    // with the removal's window instead of contradicting the alert that follows until its time-out.
    frame_.trayIcon().EndBalloon();
    // The reader cleared the flag when the item came, but the removal's start, posted before it, may
    // have set it again here since; left set, it would drop every later update offer.
    app_.removalInProgress = 0;
    CQuarantineArray& removed = app_.lists.removedList;
    CQuarantineArray& page = app_.lists.quarantineList;
    // Lock order: the removed-item list, then the quarantine list.
    ExclusiveHold hold(removed.lock());
    if (!hold) return;
    for (int index = 0; index < removed.GetCount();) {
        QuarantineItem* item = removed.GetAt(index);
        if (item->status != QuarantineItem::LISTED || item->openDialog != nullptr) {
            ++index;
            continue;
        }
        if (app_.uiSettings.ShowMalwareRemoved != 0) {
            auto* dialog = new CMalwareRemovedDlg(page, nullptr);
            if (ExclusiveHold pageHold(page.lock()); pageHold) {
                dialog->SetItem(item);
                item->openDialog = dialog;
            }
            dialog->OpenWindow(CMalwareRemovedDlg::TEMPLATE_ID, &frame_);
        }
        // The walk goes on with the item that takes this one's place.
        page.Add(removed.Detach(item));
        page.Sort();
        postToFrame(frame_.GetSafeHwnd(), WM_REFRESH_PAGE, PAGE_QUARANTINE);
    }
}

}  // namespace tray
