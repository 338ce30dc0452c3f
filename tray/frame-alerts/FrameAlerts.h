#pragma once
// The hidden frame's dialog work: the alerts and notifications the reader thread's messages open
// (FrameMessages.h), the control centre and the menu's commands that reach a dialog. The frame hands
// every such message here on the user-interface thread; each handler takes the record its message
// carries, or the oldest one its queue holds, and either passes it to the dialog that shows it or
// deletes it.
//
// The handlers are grouped by the dialogs they open, one source file per group:
// FrameAlertsThreats.cpp (detections and removals), FrameAlertsAgentState.cpp (reboot, shutdown,
// removal in progress, notifications), FrameAlertsUpdates.cpp (restorations and updates),
// FrameAlertsTrusted.cpp (trusted changes, the support form, web links), FrameAlertsActivity.cpp
// (activity rows) and FrameAlertsControlCenter.cpp (the control centre and the menu's commands).
#include <string>

#include "frame/FrameMessages.h"
#include "frame/HiddenFrame.h"

namespace tray {

class CTrayApp;

class FrameAlerts : public FrameDialogs {
public:
    FrameAlerts(CTrayApp& app, CHiddenFrame& frame);

    void OpenControlCenter() override;
    void OnDialogMessage(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;
    void CloseAgentDialogs() override;
    void OnAgentStatusChanged() override;
    bool StartingTimedOut() override;
    void RebuildControlCenterPage() override;
    bool ConfirmInControlCenter(const std::wstring& question) override;
    void ShowAgentChanging(bool starting) override;
    void ShowShutdownNotSent() override;

    // One handler per message; lParam is the record the message carries (owned from here on).
    void OnRebootRequired();
    void OnMalwareDetected();
    void OnShutdownDetected();
    void OnNotification();
    void OnTrustedChanged();
    void OnRemovalInProgress();
    void OnMalwareRemoved();
    void OnRestorationFinished();
    void OnUpdateAvailable(os::LPARAM offer);
    void OnUpdateUnavailable(os::LPARAM updateText);
    void OnUpdateError(os::LPARAM failure);
    void OnUpdateDownloaded(os::LPARAM installerPath);
    void OnRefreshPage(os::LPARAM page);
    void OnOpenUrl(os::LPARAM address);
    void OnActivityItem();
    void OnRebootStillNeeded();
    void OnConfigVersionChanged();
    void OnRequestShownList(os::LPARAM pages);
    void OnLanguageChanged();
    void OnSubmitForSupport();
    // The icon menu's commands that end in a dialog or the agent's control.
    void OnStopAgent();
    void OnHelp();

    // Asks an open removal-in-progress alert to close: a reboot is required or still needed, a new
    // detection or a removal's result came.
    void CloseRemovalInProgressDialog();

private:
    CTrayApp& app_;
    CHiddenFrame& frame_;
};

}  // namespace tray
