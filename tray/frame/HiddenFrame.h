#pragma once
// The tray program's main window: an invisible frame that owns the notification-area icon, checks
// the agent every timer period, follows the session's log-ons and log-offs, and takes every message
// the reader thread posts (FrameMessages.h), on the user-interface thread. What opens or changes a
// dialog goes through FrameDialogs, which the dialogs fill in; without them the frame only lets go
// of the records the messages carry.
#include <cstdint>
#include <string>

#include "frame/FrameTemplates.h"
#include "frame/SystemTrayIcon.h"
#include "os/FrameWnd.h"
#include "os/Resources.h"
#include "os/WindowResources.h"

namespace tray {

class CTrayApp;
class ReaderThread;

// The frame's icon: its id is also its popup menu's resource number.
constexpr os::UINT TRAY_ICON_ID = 152;
constexpr os::UINT TRAY_ICON_CALLBACK = os::WM_APP + 10;
constexpr std::uint32_t ENABLED_ICON_ID = 150;
constexpr std::uint32_t DISABLED_ICON_ID = 151;
// The agent's status came or changed: the control centre and the tooltip follow it.
constexpr os::UINT WM_AGENT_STATUS_CHANGED = os::WM_USER + 16;
// Tooltip texts after the product title.
constexpr std::uint32_t MSG_TOOLTIP_RUNNING = 0x70005;
constexpr std::uint32_t MSG_TOOLTIP_STOPPED = 0x70006;
constexpr std::uint32_t MSG_AGENT_STATE_UNREADABLE = 0x70007;
constexpr std::uint32_t MSG_TOOLTIP_CONFIGURED = 0x70161;

// The frame's timers.
constexpr os::UINT_PTR TIMER_ENABLED_ICON = 1;
constexpr os::UINT_PTR TIMER_AGENT_CHECK = 2;
constexpr os::UINT AGENT_CHECK_PERIOD_MS = 2000;
constexpr os::UINT_PTR TIMER_WATCHER_RETRY = 5;
constexpr os::UINT WATCHER_RETRY_DELAY_MS = 5000;
constexpr os::UINT_PTR TIMER_AGENT_RESTART = 7;

// Where the frame's dialog work goes; the dialogs implement it. Each call runs on the frame's thread.
class FrameDialogs {
public:
    virtual ~FrameDialogs() = default;
    // Opens the control centre or brings it forward.
    virtual void OpenControlCenter() = 0;
    // A WM_USER message of FrameMessages.h that opens, changes or closes a dialog; the handler owns
    // the record in lParam, if the message carries one.
    virtual void OnDialogMessage(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) = 0;
    // The agent stopped or the session ended: the dialogs about the agent close.
    virtual void CloseAgentDialogs() = 0;
    // The agent's registration state changed (WM_AGENT_STATUS_CHANGED): the control centre follows it.
    virtual void OnAgentStatusChanged() = 0;
    // A tick of the agent check: true once the control centre has shown the agent as starting for
    // more ticks than a start may take; its count then begins again.
    virtual bool StartingTimedOut() = 0;
    // The session's user logged on: the control centre builds its shown page again.
    virtual void RebuildControlCenterPage() = 0;
    // Asks `question` in the open control centre's box, with Yes and No. Nobody to ask (no control
    // centre, or its box taken by another question) counts as yes.
    virtual bool ConfirmInControlCenter(const std::wstring& question) = 0;
    // The tray asked the agent to stop (false) or to start (true): the control centre shows it
    // stopping or starting until the agent's state follows.
    virtual void ShowAgentChanging(bool starting) = 0;
    // The shutdown the person asked for (the menu's stop, or the restart agreed to) could not be
    // sent: a box of its own says so.
    virtual void ShowShutdownNotSent() = 0;
};

class CHiddenFrame : public os::CFrameWnd {
public:
    explicit CHiddenFrame(CTrayApp& app, os::UINT agentCheckPeriodMs = AGENT_CHECK_PERIOD_MS);
    ~CHiddenFrame() override;

    // The reader the stop sequence ends before the window goes; null while none runs.
    void SetReader(ReaderThread* reader) { reader_ = reader; }
    void SetDialogs(FrameDialogs* dialogs) { dialogs_ = dialogs; }

    // Registration state 1 (running) or 0, and the icon and tooltip that go with it; false when the
    // icon refused a change.
    bool SetTrayIconState(bool running);
    bool UpdateTooltip(bool running, bool hasConfigVersion);
    // After a language change: the menu's texts and the tooltip in the new language.
    void RefreshTrayTexts();
    // After a language change: the activity rows' templates of the new language's configuration;
    // the caller holds the configuration lock exclusively.
    void ReloadEventLogTemplates();
    void RegisterSessionNotifications();
    // Timer 7: restarts the agent once it is not starting, tried every `period` ms; an unchanged
    // period leaves the running timer alone, 0 stops it.
    void ArmRestartTimer(os::UINT period);
    void StopRestartTimer() { ArmRestartTimer(0); }
    // Asks the person in the control centre, when one is open; see FrameDialogs.
    bool ConfirmInControlCenter(const std::wstring& question);
    CSystemTrayIcon& trayIcon() { return trayIcon_; }
    // The reportable events' templates, loaded when the window is created; the reader builds an
    // event's records from them while it holds the configuration lock shared, a language change
    // reloads them holding it exclusively.
    FrameTemplates& templates() { return templates_; }
    // The exit command: the stop sequence, then the window goes (and with it the message loop).
    void OnExit();

    os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;

protected:
    const os::MessageMap* GetMessageMap() const override;

    int OnCreate(os::CREATESTRUCTW* create);
    void OnClose();
    void OnTimer(os::UINT_PTR timerId);
    void OnControlCenter();
    void OnStopAgent();
    void OnHelp();
    os::LRESULT OnOpenMessage(os::WPARAM, os::LPARAM);
    os::LRESULT OnDialogMessage(os::WPARAM wParam, os::LPARAM lParam);
    os::LRESULT OnIconSet(os::WPARAM, os::LPARAM);
    os::LRESULT OnTooltipChanged(os::WPARAM, os::LPARAM);
    os::LRESULT OnAgentStatusChanged(os::WPARAM, os::LPARAM);

private:
    // Ends the reader, takes the icon out of the notification area and stops the frame's timers: what
    // every way out of the message loop does before the window goes.
    void stopSequence();
    void checkAgent();
    // Timer 7's tick: an agent still starting is given another period.
    void restartAgentUnlessStarting();
    // The update watchdog of each tick: a check or download that lasts too long ends in the
    // update-error dialog.
    void watchUpdate();
    void onSessionChange(os::WPARAM event);
    // Unregisters the window from the session notifications, when the library offers it, and lets
    // the library go.
    void releaseSessionNotifications();
    os::LRESULT forwardToDialogs(os::UINT message, os::WPARAM wParam, os::LPARAM lParam);

    CTrayApp& app_;
    const os::UINT agentCheckPeriodMs_;
    ReaderThread* reader_ = nullptr;
    FrameDialogs* dialogs_ = nullptr;
    CSystemTrayIcon trayIcon_;
    FrameTemplates templates_;
    os::UniqueIcon enabledIcon_;
    os::UniqueIcon enabledLargeIcon_;
    os::UniqueIcon disabledIcon_;
    os::UINT restartTimerPeriod_ = 0;
    // wtsapi32.dll of the system folder, loaded when the window is made, and its registration
    // function. A system without the library tells the frame of no session change.
    os::UniqueLibrary sessionLibrary_;
    os::BOOL (*registerSessionNotification_)(os::HWND window, os::DWORD flags) = nullptr;
    bool sessionNotificationsRegistered_ = false;
    bool stopped_ = false;
};

}  // namespace tray
