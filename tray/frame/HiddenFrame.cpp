/*
 * Runs the tray program's invisible main window. OnCreate loads the icons and the event templates,
 * reads the agent's state, shows the tray icon, starts the agent-check timer and loads the session
 * library. From then on, each check tick watches a running update, follows the agent between
 * running and stopped, and retries what did not succeed yet. WindowProc sends the application's
 * registered messages and the frame's message range to FrameDialogs, or frees their records when
 * no dialogs are set. OnClose and OnExit both go through stopSequence, which runs once and ends
 * the reader before the timers and the icon go.
 */
#include "frame/HiddenFrame.h"

#include <memory>
#include <string>

#include "frame/FrameMessages.h"
#include "frame/KetrelScanner.h"
#include "reader/ReaderThread.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "platform/PlatformInfo.h"
#include "os/Modules.h"
#include "os/Services.h"
#include "os/Windows.h"

namespace tray {

namespace {

// The number writeTrayLog records with the entry for an exception thrown while a timer tick is
// handled.
constexpr std::uint32_t TIMER_EXCEPTION_LINE = 564;
constexpr const wchar_t* SESSION_LIBRARY = L"wtsapi32.dll";
using UnregisterSessionNotification = os::BOOL (*)(os::HWND window);
// The update watchdog: the ticks a check, and then a check and its download together, may last.
constexpr std::uint32_t UPDATE_CHECK_TICKS = 60;
// With the default 2000 ms check period, 60 ticks are two minutes and 1800 ticks an hour; a
// different period stretches or shrinks both.
constexpr std::uint32_t UPDATE_DOWNLOAD_TICKS = 1800;

// The records the reader's messages carry, deleted where no dialog takes them.
void deleteRecord(os::UINT message, os::LPARAM lParam) {
    // A zero lParam carries no record, so there is nothing to free.
    if (lParam == 0) return;
    // Only the five listed messages are known to carry a heap record; any other message's lParam
    // is left alone.
    switch (message) {
    case WM_UPDATE_AVAILABLE:
        delete reinterpret_cast<UpdateOffer*>(lParam);
        break;
    case WM_UPDATE_ERROR:
        delete reinterpret_cast<UpdateFailure*>(lParam);
        break;
    case WM_UPDATE_UNAVAILABLE:
    case WM_UPDATE_DOWNLOADED:
    case WM_OPEN_URL:
        delete reinterpret_cast<std::wstring*>(lParam);
        break;
    default:
        break;
    }
}

}  // namespace

// Only stores the application and the period; all window work waits for OnCreate.
CHiddenFrame::CHiddenFrame(CTrayApp& app, os::UINT agentCheckPeriodMs)
    : app_(app), agentCheckPeriodMs_(agentCheckPeriodMs) {}

CHiddenFrame::~CHiddenFrame() {
    // The application's handle is cleared only while it still names this window, so a newer
    // frame's handle is kept.
    if (app_.frameWindow == m_hWnd) app_.frameWindow = nullptr;
    // Takes the icon out even when no stop sequence ran.
    trayIcon_.RemoveIcon();
}

const os::MessageMap* CHiddenFrame::GetMessageMap() const {
    // Built once for the class; messages not listed fall through to CFrameWnd's map, chained on
    // the next line.
    static const os::MessageMapEntry entries[] = {
        os::onClose<&CHiddenFrame::OnClose>(),
        os::onCreate<&CHiddenFrame::OnCreate>(),
        os::onCommand<&CHiddenFrame::OnControlCenter>(ID_OPEN_CONTROL_CENTER),
        os::onTimer<&CHiddenFrame::OnTimer>(),
        os::onCommand<&CHiddenFrame::OnExit>(ID_EXIT),
        os::onCommand<&CHiddenFrame::OnStopAgent>(ID_STOP_AGENT),
        os::onCommand<&CHiddenFrame::OnHelp>(ID_HELP),
        os::onMessage<&CHiddenFrame::OnOpenMessage>(WM_OPEN_CONTROL_CENTER),
        os::onMessage<&CHiddenFrame::OnIconSet>(WM_ICON_SET_QUEUED),
        os::onMessage<&CHiddenFrame::OnTooltipChanged>(WM_TOOLTIP_CHANGED),
        os::onMessage<&CHiddenFrame::OnAgentStatusChanged>(WM_AGENT_STATUS_CHANGED),
    };
    static const os::MessageMap map(CFrameWnd::GetMessageMap(), entries);
    return &map;
}

int CHiddenFrame::OnCreate(os::CREATESTRUCTW* create) {
    // A failed base creation fails the whole window before any icon or timer exists.
    if (CWnd::OnCreate(create) == -1) return -1;
    enabledIcon_.reset(app_.LoadSmallIcon(ENABLED_ICON_ID));
    enabledLargeIcon_.reset(app_.LoadLargeIcon(ENABLED_ICON_ID));
    disabledIcon_.reset(app_.LoadSmallIcon(DISABLED_ICON_ID));
    if (!enabledIcon_ || !enabledLargeIcon_) writeTrayLog(L"Failed to load enabled tray icon on hidden frame create.");
    if (!disabledIcon_) writeTrayLog(L"Failed to load disabled tray icon on hidden frame create.");
    // WM_SETICON takes 1 for the large icon and 0 for the small one.
    SendMessage(os::WM_SETICON, 1, reinterpret_cast<os::LPARAM>(enabledLargeIcon_.get()));
    SendMessage(os::WM_SETICON, 0, reinterpret_cast<os::LPARAM>(enabledIcon_.get()));
    // Each loader leaves out only what it could not take; the events without a template show less.
    app_.LoadAnimatingIcons(templates_.iconSets);
    app_.LoadNotificationMessages(templates_.notifications);
    app_.LoadEventLogItems(templates_.activityItems);

    bool known = false;
    // Running needs both a true answer and a known state; an unknown state counts as stopped.
    const bool running = app_.IsAgentRunning(known) && known;
    if (running) {
        int idle = 0;
        // Moves the state from 0 to 1 only; a state already other than 0 is kept as it is.
        app_.agentState.compare_exchange_strong(idle, 1);
    } else {
        app_.agentState = 0;
    }
    const std::wstring tooltip =
        app_.GetAppTitle() +
        loadMessageText(!running ? MSG_TOOLTIP_STOPPED
                                 : app_.HasConfigVersion() ? MSG_TOOLTIP_CONFIGURED : MSG_TOOLTIP_RUNNING);
    // An unreadable state shows an error box, but creation goes on with the icon shown as stopped.
    if (!known)
        os::MessageBoxW(nullptr, loadMessageText(MSG_AGENT_STATE_UNREADABLE).c_str(), app_.GetAppTitle().c_str(),
                        os::MB_ICONERROR);
    // Without a tray icon the window is not created: OnCreate returns -1 and frameWindow stays
    // unset.
    if (!trayIcon_.Create(nullptr, TRAY_ICON_CALLBACK, tooltip.c_str(),
                          running ? enabledIcon_.get() : disabledIcon_.get(), TRAY_ICON_ID, false)) {
        writeTrayLog(L"Failed to create tray icon on hidden frame create.");
        return -1;
    }
    trayIcon_.SetTargetWindow(m_hWnd);
    trayIcon_.SetMenuDefault(0, true);
    SetTimer(TIMER_AGENT_CHECK, agentCheckPeriodMs_);
    // The registration function is looked up only when the library loaded; otherwise the pointer
    // stays null and registration is never tried.
    sessionLibrary_.reset(os::LoadLibraryW(vq::getSystemFilePath(vq::StackStringTempl<>(SESSION_LIBRARY)).c_str()));
    if (sessionLibrary_)
        registerSessionNotification_ = reinterpret_cast<decltype(registerSessionNotification_)>(
            os::GetProcAddress(sessionLibrary_.get(), "WTSRegisterSessionNotification"));
    // A registration that fails here is tried again on every agent-check tick.
    RegisterSessionNotifications();
    // Set last, so only a fully created frame is published to the application.
    app_.frameWindow = m_hWnd;
    return 0;
}

void CHiddenFrame::RegisterSessionNotifications() {
    if (sessionNotificationsRegistered_ || registerSessionNotification_ == nullptr) return;
    // A refused registration leaves the flag false, so the next tick tries again.
    if (!registerSessionNotification_(m_hWnd, os::NOTIFY_FOR_THIS_SESSION)) return;
    sessionNotificationsRegistered_ = true;
    writeTrayLog(L"Registered Session Notifications.");
}

bool CHiddenFrame::UpdateTooltip(bool running, bool hasConfigVersion) {
    const std::uint32_t text =
        !running ? MSG_TOOLTIP_STOPPED : hasConfigVersion ? MSG_TOOLTIP_CONFIGURED : MSG_TOOLTIP_RUNNING;
    return trayIcon_.SetTooltip((app_.GetAppTitle() + loadMessageText(text)).c_str());
}

bool CHiddenFrame::SetTrayIconState(bool running) {
    // The state is stored first, because the tooltip below reads it.
    app_.agentState = running ? 1 : 0;
    bool result = true;
    // A refused icon change still lets the tooltip and the dialogs follow; the result is false if
    // either step failed.
    if (!trayIcon_.SetStateIcon(running ? enabledIcon_.get() : disabledIcon_.get(), NOTIFY_ATTEMPTS)) {
        writeTrayLog(L"Failed to set tray icon.");
        result = false;
    }
    if (!UpdateTooltip(app_.agentState != 0, app_.HasConfigVersion())) result = false;
    if (dialogs_ != nullptr) dialogs_->OnAgentStatusChanged();
    return result;
}

void CHiddenFrame::ReloadEventLogTemplates() {
    // Cleared first so templates missing from the new language's configuration do not linger from
    // the old one.
    templates_.activityItems.clear();
    app_.LoadEventLogItems(templates_.activityItems);
}

void CHiddenFrame::RefreshTrayTexts() {
    trayIcon_.LoadMenuTexts();
    UpdateTooltip(app_.agentState != 0, app_.HasConfigVersion());
}

void CHiddenFrame::stopSequence() {
    // Close and exit may both reach here; the flag makes the second call do nothing.
    if (stopped_) return;
    stopped_ = true;
    // The reader posts here and uses the channel, lists and queues: it ends before any of them can go.
    if (reader_ != nullptr) reader_->Stop();
    // With the timers gone no tick can reach the agent check or a restart after the reader has
    // stopped.
    KillTimer(TIMER_ENABLED_ICON);
    KillTimer(TIMER_AGENT_CHECK);
    KillTimer(TIMER_WATCHER_RETRY);
    StopRestartTimer();
    releaseSessionNotifications();
    trayIcon_.RemoveIcon();
    app_.frameWindow = nullptr;
}

void CHiddenFrame::releaseSessionNotifications() {
    // No library means nothing was registered and nothing is held.
    if (!sessionLibrary_) return;
    const auto unregister = reinterpret_cast<UnregisterSessionNotification>(
        os::GetProcAddress(sessionLibrary_.get(), "WTSUnRegisterSessionNotification"));
    // Unregistering needs the window handle, so it must happen before the window is destroyed.
    if (unregister != nullptr && m_hWnd != nullptr) unregister(m_hWnd);
    registerSessionNotification_ = nullptr;
    sessionNotificationsRegistered_ = false;
    // The library goes last, after the function pointer into it is cleared.
    sessionLibrary_.reset();
}

void CHiddenFrame::OnClose() {
    writeTrayLog(app_.GetAppTitle() + L" closing.");
    stopSequence();
    CWnd::OnClose();
}

void CHiddenFrame::OnExit() {
    stopSequence();
    // Goes straight to destruction; the close path is not taken.
    DestroyWindow();
}

void CHiddenFrame::OnTimer(os::UINT_PTR timerId) {
    // An exception from any branch is logged, and the base OnTimer still runs after the switch.
    try {
        switch (timerId) {
        case TIMER_ENABLED_ICON:
            // A one-shot timer: killed before its work so it fires only once.
            KillTimer(TIMER_ENABLED_ICON);
            if (!trayIcon_.SetStateIcon(enabledIcon_.get(), NOTIFY_ATTEMPTS))
                writeTrayLog(L"Failed to set enabled tray icon.");
            break;
        case TIMER_AGENT_CHECK:
            checkAgent();
            break;
        case TIMER_WATCHER_RETRY: {
            // Also one-shot; a new WM_RETRY_WATCHER_REGISTRATION arms it again.
            KillTimer(TIMER_WATCHER_RETRY);
            std::wstring failure;
            if (!app_.RegisterUiThroughWatcher(failure)) writeTrayLog(failure);
            break;
        }
        case TIMER_AGENT_RESTART:
            // Keeps firing every period until restartAgentUnlessStarting stops it.
            restartAgentUnlessStarting();
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        writeTrayLog(L"Exception processing timer event.", TIMER_EXCEPTION_LINE);
    }
    CWnd::OnTimer(timerId);
}

void CHiddenFrame::watchUpdate() {
    // Nothing is counted while no update runs.
    if (app_.updateInProgress == 0) return;
    std::uint32_t timedOut = 0;
    // The check dialog is looked at first; with neither dialog open, no tick is counted.
    if (app_.updateCheckDialog != nullptr) {
        // The tick that raises the count past 60 ends the check, for instance from 60 to 61.
        if (++app_.updateTicks > UPDATE_CHECK_TICKS) timedOut = MSG_UPDATE_CHECK_FAILED;
    } else if (app_.updateProgressDialog != nullptr) {
        if (++app_.updateTicks > UPDATE_DOWNLOAD_TICKS) timedOut = MSG_UPDATE_DOWNLOAD_FAILED;
    }
    if (timedOut == 0) return;
    // The update ends here; the frame's update-error handler closes the dialog that waited and
    // opens the error dialog unless one is open.
    app_.CancelUpdate(false);
    // The record's ownership goes with the message; without dialogs, deleteRecord frees it as an
    // UpdateFailure.
    postOwnedToFrame(m_hWnd, WM_UPDATE_ERROR,
                     std::make_unique<UpdateFailure>(UpdateFailure{formatMessageText(timedOut, {app_.GetAppTitle()})}));
}

void CHiddenFrame::checkAgent() {
    // The update watchdog rides on the agent-check timer, so its ticks are this timer's period.
    watchUpdate();
    // An agent that never finishes starting would leave the control centre waiting with its start
    // button greyed; after a while it counts as stopped, and the button comes back.
    if (dialogs_ != nullptr && dialogs_->StartingTimedOut()) SetTrayIconState(false);
    bool ok = false;
    const os::DWORD state = app_.QueryAgentState(ok);
    // Only the running and stopped states act; a pending state waits for a later tick.
    if (state == os::SERVICE_RUNNING) {
        if (!KetrelScanner::isMonitorAlive()) KetrelScanner::kick(app_.programFolder);
        CCharacteristics& characteristics = app_.lists.characteristics;
        // The characteristics tick only when the shared hold was obtained; otherwise this tick
        // skips them.
        if (SharedHold hold(characteristics.lock()); hold) characteristics.OnTimerTick();
        // The icon and the request for agent information happen once per change from stopped to
        // running.
        if (app_.agentState == 0) {
            SetTrayIconState(true);
            app_.RequestAgentInfo();
        }
    } else if (state == os::SERVICE_STOPPED && app_.agentState != 0) {
        if (KetrelScanner::isMonitorAlive()) KetrelScanner::stop();
        SetTrayIconState(false);
        app_.removalInProgress = 0;
        app_.restartWaitCounter = -1;
        if (dialogs_ != nullptr) dialogs_->CloseAgentDialogs();
        // The dialogs show the agent starting only when a restart was actually asked for.
        if (app_.RestartStoppedAgent() && dialogs_ != nullptr) dialogs_->ShowAgentChanging(true);
    }
    // Retries a session registration that failed when the window was created.
    RegisterSessionNotifications();
    if (app_.agentState != 0 && !app_.lists.characteristics.IsReceived()) {
        // The counter is a byte. From the eleventh tick without characteristics, each tick asks
        // again until it passes 255 and returns to 0.
        const std::uint8_t ticks = ++app_.registrationRetryTicks;
        if (ticks > 10) app_.RequestAgentInfo();
    }
}

void CHiddenFrame::ArmRestartTimer(os::UINT period) {
    // An unchanged period leaves the running timer alone; only a change kills and re-arms it.
    if (period == restartTimerPeriod_) return;
    if (restartTimerPeriod_ != 0) KillTimer(TIMER_AGENT_RESTART);
    restartTimerPeriod_ = period;
    // SetTimer returns 0 on failure; the period is then recorded as 0, so the next call tries
    // again.
    if (period != 0 && SetTimer(TIMER_AGENT_RESTART, period) == 0) restartTimerPeriod_ = 0;
}

bool CHiddenFrame::ConfirmInControlCenter(const std::wstring& question) {
    // With no dialogs set, nobody is asked and the answer is yes.
    return dialogs_ == nullptr || dialogs_->ConfirmInControlCenter(question);
}

void CHiddenFrame::restartAgentUnlessStarting() {
    bool ok = false;
    const os::DWORD state = app_.GetAgentServiceState(ok);
    // The agent takes the shutdown command only once it runs.
    if (state == os::SERVICE_START_PENDING) return;
    // The timer stops before the restart, so each arming leads to at most one restart attempt.
    StopRestartTimer();
    const bool sent = app_.RestartAgent();
    if (dialogs_ == nullptr) return;
    if (sent) {
        dialogs_->ShowAgentChanging(false);
    } else if (ok && state == os::SERVICE_RUNNING) {
        // The person agreed to the restart: one whose account may not stop the agent learns that
        // it cannot happen, rather than waiting for a restart that never comes.
        dialogs_->ShowShutdownNotSent();
    }
}

os::LRESULT CHiddenFrame::WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    // The session change is handled without returning, so the message still goes on to the base
    // window procedure.
    if (message == os::WM_WTSSESSION_CHANGE) onSessionChange(wParam);
    // The registered messages' numbers live in this frame's application. The class's table is one
    // static for every frame, so an entry there would keep the first application's numbers (and
    // their address) for frames of any later one.
    if (message != 0 && message == app_.openMessage) return OnOpenMessage(wParam, lParam);
    if (message != 0 && message == app_.submitForSupportMessage) return OnDialogMessage(wParam, lParam);
    // Every frame message in the range goes to the dialogs except the four the message map handles
    // itself.
    if (message >= WM_REBOOT_REQUIRED && message <= WM_LAST_FRAME_MESSAGE &&
        message != WM_OPEN_CONTROL_CENTER && message != WM_ICON_SET_QUEUED && message != WM_TOOLTIP_CHANGED &&
        message != WM_AGENT_STATUS_CHANGED)
        return forwardToDialogs(message, wParam, lParam);
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

os::LRESULT CHiddenFrame::forwardToDialogs(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    // Kill then set makes the 5000 ms delay count from the latest request, not from the first one.
    if (message == WM_RETRY_WATCHER_REGISTRATION) {
        KillTimer(TIMER_WATCHER_RETRY);
        SetTimer(TIMER_WATCHER_RETRY, WATCHER_RETRY_DELAY_MS);
        return 0;
    }
    // Either the dialogs take the record in lParam, or it is freed here; it is never left owned by
    // nobody.
    if (dialogs_ != nullptr)
        dialogs_->OnDialogMessage(message, wParam, lParam);
    else
        deleteRecord(message, lParam);
    return 0;
}

void CHiddenFrame::onSessionChange(os::WPARAM event) {
    switch (event) {
    case os::WTS_CONSOLE_CONNECT:
    case os::WTS_REMOTE_CONNECT:
    case os::WTS_SESSION_LOGON: {
        writeTrayLog(L"Session log in.");
        // The user may have chosen another language in another session meanwhile.
        const std::wstring language = app_.uiSettings.LanguageLocale;
        app_.uiSettings.load();
        // The language change reads the history again in the new language; otherwise it is read here.
        if (app_.uiSettings.LanguageLocale != language) {
            writeTrayLog(L"Locale has changed - reloading.");
            app_.ChangeLanguage(app_.uiSettings.LanguageLocale);
        } else {
            app_.LoadUiEventLogs();
        }
        // The history was read again, and the lists may have moved on while the session was away.
        if (dialogs_ != nullptr) dialogs_->RebuildControlCenterPage();
        // The session counts as active only after the lists were read again.
        app_.sessionActive = true;
        app_.RequestAgentInfo();
        break;
    }
    case os::WTS_CONSOLE_DISCONNECT:
    case os::WTS_REMOTE_DISCONNECT:
    case os::WTS_SESSION_LOGOFF:
        writeTrayLog(L"Session log off.");
        if (dialogs_ != nullptr) dialogs_->CloseAgentDialogs();
        // Reports status 0 to the application before the session is marked inactive.
        app_.SendUIAppStatus(0);
        app_.sessionActive = false;
        break;
    default:
        break;
    }
}

void CHiddenFrame::OnControlCenter() {
    if (dialogs_ != nullptr) dialogs_->OpenControlCenter();
}

os::LRESULT CHiddenFrame::OnOpenMessage(os::WPARAM, os::LPARAM) {
    OnControlCenter();
    return 0;
}

os::LRESULT CHiddenFrame::OnDialogMessage(os::WPARAM wParam, os::LPARAM lParam) {
    // The registered message's own number is passed on, as the dialogs receive it in every other
    // case.
    return forwardToDialogs(app_.submitForSupportMessage, wParam, lParam);
}

void CHiddenFrame::OnStopAgent() {
    // The menu command reaches the dialogs as the WM_COMMAND it would have been; without dialogs
    // it does nothing.
    if (dialogs_ != nullptr) dialogs_->OnDialogMessage(os::WM_COMMAND, ID_STOP_AGENT, 0);
}

void CHiddenFrame::OnHelp() {
    if (dialogs_ != nullptr) dialogs_->OnDialogMessage(os::WM_COMMAND, ID_HELP, 0);
}

os::LRESULT CHiddenFrame::OnIconSet(os::WPARAM, os::LPARAM) {
    // One animation is taken per message; an empty queue gives null and nothing is queued.
    if (std::unique_ptr<IconSet> set = app_.iconSets.PopTail()) trayIcon_.QueueAnimation(*set);
    return 0;
}

os::LRESULT CHiddenFrame::OnTooltipChanged(os::WPARAM, os::LPARAM) {
    UpdateTooltip(app_.agentState != 0, app_.HasConfigVersion());
    return 0;
}

os::LRESULT CHiddenFrame::OnAgentStatusChanged(os::WPARAM wParam, os::LPARAM lParam) {
    if (dialogs_ != nullptr) dialogs_->OnAgentStatusChanged();
    // The dialogs follow first, then the tooltip is written for the current state.
    return OnTooltipChanged(wParam, lParam);
}

}  // namespace tray
