#pragma once
// The tray program's application object: the one object every part of the program reaches. It
// holds the agent's state, the command channel, the watcher pipe's client, the languages and their
// libraries, the two locks and the open dialogs, and loads the product's icons from the shared
// resource library. Its start-up and shut-down (InitInstance, ExitInstance), the hidden frame and
// the reader come with the program's runtime; the members they use are here already.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Kernel/AgentMessages.h"
#include "models/AgentRequests.h"
#include "Kernel/ExternCmdChannel.h"
#include "Kernel/WatcherPipe.h"
#include "app/ActivityItemMaker.h"
#include "queues/IconSet.h"
#include "models/ListLock.h"
#include "foundation/TrayAppState.h"
#include "models/TrayLists.h"
#include "UI/ProductParameters.h"
#include "UI/ReportableEvents.h"
#include "UI/UiSettings.h"
#include "os/Resources.h"
#include "os/Services.h"
#include "os/System.h"
#include "os/PlainMutex.h"
#include "os/ThreadSafety.h"
#include "os/WinApp.h"
#include "os/Windows.h"
#include "utility/ReadWriteLock.h"
#include "utility/UIChannel.h"

namespace vq {
class UiSettings;
}

namespace tray {

// The dialogs the application object keeps open, one of each at a time.
class CControlCenterDlg;
class CRebootDlg;
class CRemovalInProgressDlg;
class CShutdownDetectedDlg;
class CUpdateProgressDlg;
class CUpdateCheckDlg;
class CSubmitSupportDlg;
class CHarbinalDlg;
class CUpdateAvailableDlg;
class CUpdateUnavailableDlg;
class CUpdateErrorDlg;
class AgentDispatcher;
class CHiddenFrame;
class FrameDialogs;
class ReaderThread;

// Whether the tray program may start and stop the agent service itself: the handles are opened
// once at start-up and kept for the life of the program (AgentServiceControl.cpp).
struct AgentServiceControl {
    bool canControl = false;       // the service could be opened with start and stop rights
    bool isAdministrator = false;  // the process token holds BUILTIN\Administrators
    os::UniqueServiceHandle manager;
    os::UniqueServiceHandle service;

    void reset();
    // Opens the manager and the agent service, with start and stop rights when the account has
    // them, else for status queries; false with the user's text when the service cannot be opened.
    bool open(std::wstring& errorText);
    // The service's current state (SERVICE_STOPPED ... SERVICE_RUNNING). False without a text when
    // the service is not open, with one when the query failed.
    bool queryState(os::DWORD& state, std::wstring& errorText) const;
    bool isRunning(std::wstring& errorText) const;
};

// Whether the process's token lists the Administrators group, enabled or not.
bool isAdministratorsMember();

// The hidden frame's templates, by the configuration's names: a notification window's record (its
// key "local") and an activity row (its sequence "0").
using NotificationTemplates = std::map<std::wstring, std::unique_ptr<vq::NotificationMsgStruct>>;
using ActivityTemplates = std::map<std::wstring, std::unique_ptr<ActivityItem>>;
// The icon animations by name: each template owns its icons.
using IconSetTemplates = std::map<std::wstring, std::unique_ptr<IconSet>>;
constexpr const wchar_t* LOCAL_NOTIFICATION_KEY = L"local";

// What CTrayApp::QueryAgentState reports when the agent service's state could not be read: no
// state of a service, so the frame's timer, which acts on running and stopped, changes nothing.
constexpr os::DWORD AGENT_STATE_UNKNOWN = 0;

// The application object's state without a window (user, program folder, uptime, titles, languages
// and the files picked per language) is TrayAppState's, so those members and operations are the
// application object's own.
class CTrayApp : public os::CWinApp, public TrayAppState, public AgentRequests {
public:
    CTrayApp();
    // The reader is joined before anything it uses goes.
    ~CTrayApp() override;
    CTrayApp(const CTrayApp&) = delete;
    CTrayApp& operator=(const CTrayApp&) = delete;

    // Icon `id` of the shared resource library in the system's large (SM_CXICON) or small
    // (SM_CXSMICON) icon size; null while the library is not loaded or when it has no such icon.
    // The caller owns the icon (destroyIconHandle).
    os::HICON LoadLargeIcon(std::uint32_t id) const;
    os::HICON LoadSmallIcon(std::uint32_t id) const;
    // Posts WM_OPEN_URL with a copy of the address to the main window, the hidden frame, which opens
    // it in the user's browser; false, the copy freed, when there is no main window to take it.
    bool PostOpenUrl(const std::wstring& address);

    // ---- The product's libraries and help (TrayAppResources.cpp). The two loads end the program's
    // start-up when they fail: each shows its box, whose caption is the command line (no title can
    // be read without the libraries), and writes the text to the tray log.

    // PanelShared.dll of the program folder becomes the framework's resource library.
    bool LoadCommonResources();
    // The message library of the language folder the picker chose.
    bool LoadMessagesDll();
    // The scripting library the pages' scripts need, JScript.dll of programFolder, else of the
    // system folder; held in scriptingLibrary until the shut-down. A system without it still runs
    // the program: its absence is not told.
    void LoadScriptingLibrary();
    // Switches the program to the language `code` while it runs: the files picked for it, its
    // message texts (a library that cannot be loaded is told in a box and the old texts stay), the
    // language labels, under the configuration lock the reportable events, the frame's activity
    // templates and the history, then the control centre's page and the icon's texts. Always true.
    bool ChangeLanguage(const std::wstring& code);
    // Opens the help file of the user-interface language in the machine's help viewer; a missing
    // file or viewer, or a viewer that cannot be started, is told in a box and changes nothing.
    void ShowHelp();
    // Starts the viewer of the file's association with the command line "viewer path" (the path
    // unquoted, as the viewer takes the rest of its line as the file) and does not wait for it.
    void LaunchHelpViewer(const std::wstring& path);
    // ---- end of libraries and help

    AgentServiceControl agentServiceControl;
    // 0 the agent is not running or its state is unknown, 1 it runs and the tray is not registered,
    // 2 registered. The reader thread sets 2 at registration, the user-interface thread the others.
    std::atomic<int> agentState{0};
    vq::WatcherPipe watcherPipe;
    CControlCenterDlg* controlCenter = nullptr;
    CRebootDlg* rebootDialog = nullptr;
    CRemovalInProgressDlg* removalInProgressDialog = nullptr;
    CShutdownDetectedDlg* shutdownDetectedDialog = nullptr;
    // Counted by the hidden frame's timer while not negative.
    int restartWaitCounter = -1;
    CUpdateProgressDlg* updateProgressDialog = nullptr;
    CUpdateCheckDlg* updateCheckDialog = nullptr;
    CSubmitSupportDlg* supportSubmissionDialog = nullptr;
    // The open threat-detected or save-your-work dialog (one detection is shown at a time).
    CHarbinalDlg* detectionDialog = nullptr;
    CUpdateAvailableDlg* updateAvailableDialog = nullptr;
    CUpdateUnavailableDlg* updateUnavailableDialog = nullptr;
    CUpdateErrorDlg* updateErrorDialog = nullptr;
    // What the user ticked in the control centre's lists: quarantine and allowed item ids, process ids.
    std::vector<std::wstring> selectedQuarantineItems GUARDED_BY(selectionLock_);
    std::vector<std::wstring> selectedAllowedItems GUARDED_BY(selectionLock_);
    std::vector<std::uint32_t> selectedProcesses GUARDED_BY(selectionLock_);
    // The update state: requested, and the update watchdog's ticks; both cleared by CancelUpdate.
    std::atomic<std::uint32_t> updateInProgress{0};
    std::atomic<std::uint32_t> updateTicks{0};
    // Ticks of the frame's 2000 ms timer since registration was last requested; the reader resets
    // them when it registers.
    std::atomic<std::uint8_t> registrationRetryTicks{0};
    // The numbers of the registered window messages that open the control centre and the support form.
    os::UINT openMessage = 0;
    os::UINT submitForSupportMessage = 0;
    os::UniqueLibrary scriptingLibrary;
    std::wstring frameTitle;
    // PanelShared.dll once loaded: string resources, dialog templates and icons come from it. It
    // stays loaded, as the window framework's resource module, while the application object lives.
    os::UniqueLibrary sharedResources;
    vq::ProductParameters productParameters;
    boost::shared_ptr<vq::ReportableEvents> reportableEvents;
    // False once the agent service cannot be opened directly and its state is asked of the watcher.
    bool useServiceControlManager = true;
    vq::ExternCmdChannel commandChannel;
    // Serialises the sending of the status command.
    ListLock statusLock;
    // Held exclusively while the language changes, shared by the reader while it reads the
    // reportable-event configuration and the frame's templates.
    ListLock configurationLock;
    // Set when the tray itself asked the agent to stop so that it can be started again.
    std::atomic<bool> restartRequested{false};

    // ---- Agent service control (TrayAppAgentService.cpp): the agent service's state, read from the
    // service control manager when the service could be opened, else from the watcher; the agent
    // is started only through the watcher.

    // Opens the agent service for the process's life; when it cannot be opened, falls back to the
    // watcher for every later query. False, with the user's text in `errorText`, when neither works.
    bool OpenAgentServiceAccess(std::wstring& errorText);
    // The start-up's step: OpenAgentServiceAccess, and when neither the service nor the watcher can
    // be reached, a box with the reason (also written to the tray log); false ends the start-up.
    bool CheckAgentServiceAccess();
    // Whether the agent service runs; `ok` false when its state could not be read (logged).
    bool IsAgentRunning(bool& ok);
    // The agent service's state, SERVICE_STOPPED with `ok` false when it could not be read (logged).
    os::DWORD GetAgentServiceState(bool& ok);
    // The state for the frame's timer: AGENT_STATE_UNKNOWN with `ok` false when it could not be
    // read; a lasting failure of the service control manager is logged once every 90 queries.
    os::DWORD QueryAgentState(bool& ok);
    // Whether the user may act on every user's items and logs: the administrator flag on Windows
    // Vista and 7, the right to control the agent service on the others.
    bool IsPrivilegedUser() const;
    // Asks the watcher to start the agent service; false with the user's text in `out`.
    bool StartAgentService(std::wstring& out);
    // After the agent stopped for a restart the tray asked for: starts it again. Only in agent state
    // 0 with a restart requested; a failure is logged and the restart stays requested.
    bool RestartStoppedAgent();
    // Stops the running agent so that it starts again with what it must pick up (a new language):
    // the shutdown command with the protected authorisation; on success a restart is requested,
    // which RestartStoppedAgent carries out once the frame's timer sees the agent stopped. False,
    // with a tray-log line, when the agent does not run or the command was not sent.
    bool RestartAgent();
    // After a saved change the agent takes up only when it starts (a new language): asks `question`
    // in the open control centre (nobody is asked when it is empty or none is open), then has the
    // frame restart the agent 5 s later, or once it has finished starting. False, arming nothing,
    // when the agent neither runs nor starts or the person said no.
    bool PromptRestartAgent(const std::wstring& question);

    // Consecutive failed queries of the service control manager by QueryAgentState.
    std::uint32_t stateQueryFailures = 0;
    // ---- end of agent service control

    // ---- Activity history (TrayAppActivityHistory.cpp): the reportable-event configuration and the
    // activity rows read back from the users' event-log files.

    // Takes the process's configuration for `language`; true when there is one.
    bool LoadReportableEvents(const std::wstring& language);
    // The event's action at the level the settings ask for (low when MinimizeActivityIndicators is
    // set, else high) for the full client; false without a configuration or such an action.
    bool GetEventAction(const std::wstring& eventName, vq::ReportableEvents::EventAction& action) const;
    // Empties the history and reads it again: every user's log for a privileged user, else only the
    // own one. False when a log could not be read or the reading failed; no exception leaves it.
    bool LoadUiEventLogs(const ActivityLists& lists);
    // The same for the program's own lists, the rows made by the hidden frame; false without a frame.
    bool LoadUiEventLogs();
    // One user's log, newest first, while the history holds fewer than its maximum of rows. For the
    // own log the pending list's counter goes on after the highest stored sequence number, whether
    // or not its rows fit into the history.
    bool LoadUiEventLog(const std::wstring& name, bool isOwn, const ActivityLists& lists);
    // Appends one activity record to the user's own event log through the watcher, the log kept to
    // the configuration's line limit; false, with the watcher's text in `out` when it gave one,
    // when the line was not written.
    bool AppendActivityEvent(std::wstring& out, const std::wstring& sequence, const std::wstring& eventName,
                             const std::wstring& parameters, const std::wstring& time);

    // The frame's templates of the configuration's notification windows and activity rows, by
    // name, replacing any of the same name. True when every record was taken.
    bool LoadNotificationMessages(NotificationTemplates& templates) const;
    bool LoadEventLogItems(ActivityTemplates& templates) const;
    // Icons baseId .. baseId + count - 1 of the shared resource library at size by size pixels, in a
    // set that owns them, with frame interval `frameIntervalMs` and tooltip restore delay
    // `restoreDelayMs`; with `reverse` the same icons follow once more, last to first, so the
    // animation runs forth and back. Null when any icon is missing.
    std::unique_ptr<IconSet> LoadIconSequence(std::int32_t baseId, std::int32_t count, int size,
                                              std::uint32_t frameIntervalMs, std::uint32_t restoreDelayMs,
                                              bool reverse) const;
    // The configuration's animations in the small icon size by name, replacing any of the same name;
    // an animation whose icons cannot all be loaded is left out and makes the result false.
    bool LoadAnimatingIcons(IconSetTemplates& templates) const;

    // The process's one record of the user-interface settings (Ui key): the language the files are
    // picked for and the level the history's actions are chosen by.
    vq::UiSettings& uiSettings = vq::uiSettings;
    // ---- end of activity history
    // ---- Registration with the agent and the commands sent to it (TrayAppRegistration.cpp,
    // TrayAppCommands.cpp, TrayAppSelections.cpp, TrayAppWatcherSettings.cpp). The reader thread calls OnClientRegistration and,
    // through it, RequestAgentInfo; whatever of theirs needs the frame or a dialog is posted to
    // frameWindow.

    // The status command: state 1 (start, asking for primary access) or 0 (exit). False when the
    // status lock or the channel's name cannot be had, or the send failed.
    bool SendUIStatusCmd(std::uint8_t state);
    // Sends the status unless the agent state is 0; a goodbye while registered falls back to
    // state 1. Returns the agent state as it was on entry.
    int SendUIAppStatus(std::uint8_t state);
    // State 1: the status command; state 2: the announcement as the agent's interface and the list
    // requests; state 0 or an inactive session: nothing.
    void RequestAgentInfo();
    void OnClientRegistration(std::uint16_t clientId, std::uint16_t accessLevel);
    // The process command with action 14 (announce) or 15 (withdraw), only while registered.
    void SetSdkUi();
    void RemoveSdkUi();

    // The command wrappers: each refuses, with a tray-log line and false, while the tray has no
    // client id, and those the agent keeps for primary access without access level 2.
    bool SendRequestInfoCmd(RequestKind kind) override;
    bool SendShutdownCmd(const std::wstring& password, bool preHashed);
    // The shutdown every stop of the tray's sends: with the machine's guarded shutdown digest
    // (ShutdownDigest.h), read for this command only. False when it cannot be read or sent.
    bool SendAuthorisedShutdownCmd();
    bool SendProcessDetectedNodeCmd(std::uint64_t nodeId, std::uint8_t action, std::uint8_t value);
    bool SendProcessNotificationCmd(const std::wstring& key, std::uint32_t code) override;
    bool SendProcessRidCmd(const std::wstring& rid, std::uint8_t action, std::uint8_t value);
    bool SendProcessTrusteeCmd(const std::wstring& text3, const std::wstring& text1, const std::wstring& text2,
                               std::uint8_t action, std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3,
                               std::uint8_t value3, std::uint8_t value4);
    bool SendProcessPid(std::uint32_t processId, std::uint64_t nodeId, std::uint8_t action, const std::wstring& path,
                        std::uint8_t value1, std::uint8_t value2);
    bool SendAutoremoveStatusCmd(std::uint8_t autoRemoveMalware, std::uint8_t autoSubmissions,
                                 std::uint8_t autoUpdateInternalConfig);
    bool SendCheckForUpdateCmd();
    bool SendRebootLaterCmd();
    bool SendRebootCmd();
    bool SendSubmitCustomerFolderCmd(const std::wstring& folder, const std::wstring& text2, const std::wstring& text3);
    bool SendDownloadUpdateCmd();
    bool SendCancelUpdateCmd();
    int GetRegistrationState() const override { return agentState; }

    // The configuration version the agent reports: an empty text changes nothing, a new one is kept
    // and logged.
    void SetConfigVersion(const std::wstring& version);
    std::wstring GetConfigVersion() const;
    // True only for the version "0".
    bool HasConfigVersion() const;
    // Clears the update state; with `send`, logs it and tells the agent.
    bool CancelUpdate(bool send);

    // The ticked rows of the control centre's lists, saved before the lists are asked for again, and
    // ticked again when a list has come whole. Collect returns the number of items in the list.
    int CollectSelectedQuarantineItems();
    int CollectSelectedTrustees();
    int CollectSelectedProcesses();
    // Each takes its list's exclusive lock, which its callers may hold already.
    void RestoreQuarantineSelection();
    void RestoreTrusteeSelection();
    void RestoreProcessSelection();

    // The watcher's part of registration: false with the user's text in `out` when it does not
    // run or the call failed.
    bool CheckWatcherRunning(std::wstring& out, std::uint32_t textId);
    void GetWatcherErrorText(std::uint32_t result, std::wstring& out);
    bool RegisterUiThroughWatcher(std::wstring& out);
    // A value under the product key's Ui subkey on the machine, written by the watcher.
    bool SetUiDwordValue(std::wstring& out, const std::wstring& name, std::uint32_t value);
    bool SetUiStringValue(std::wstring& out, const std::wstring& name, const std::wstring& value);
    // The machine-wide options, in order, stopping at the first failure.
    bool SaveSettings(const vq::UiSettings& settings, std::wstring& out);
    // One line of the user's event log; false without a text when the watcher does not run.
    bool AppendUiEvent(std::wstring& out, std::uint32_t flag, std::uint32_t maxLines, const std::wstring& line);
    // Deletes the user's event log through the watcher, or every user's for a privileged user; false
    // with the user's text in `out` when the watcher does not run or refused.
    bool ClearUiEventLog(std::wstring& out, std::uint32_t flag, std::uint32_t maxLines);

    // The user-interface channel the agent delivers to, named at start-up.
    vq::UIChannel uiChannel;
    // Every list and queue between the reader and the dialogs.
    TrayLists lists{*this};
    // The icon animations the reader queues for the hidden frame.
    IconSetQueue iconSets;
    // The hidden frame, which the reader posts to; null until it exists.
    std::atomic<os::HWND> frameWindow{nullptr};
    // False while the user's session is not the active one: nothing is asked of the agent then.
    std::atomic<bool> sessionActive{true};
    // The counts the agent reports, shown on the control centre's status page.
    std::atomic<std::uint32_t> attackCount{0};
    std::atomic<std::uint32_t> processCount{0};
    std::atomic<std::uint32_t> behaviourCount{0};
    // 1 from the start of a removal until an item is removed; update offers wait meanwhile.
    std::atomic<std::uint32_t> removalInProgress{0};

    // ---- Start-up and shut-down (TrayAppStartup.cpp)

    // The program's whole start-up: TRUE runs the message loop, FALSE ends the program.
    os::BOOL InitInstance() override;
    // Tells the agent goodbye, stops the reader and the watchdog; the framework's exit code.
    int ExitInstance() override;
    // Posts `message` to the first instance's hidden frame, found by its title; nothing for 0.
    void PostToRunningInstance(os::UINT message);
    // The hidden frame: up to FRAME_ATTEMPTS tries, `retryWaitMs` apart; null when none was made.
    CHiddenFrame* CreateHiddenFrame(os::DWORD retryWaitMs);
    // The frame's dialog work; the program gives its dialogs, an application object without them
    // (tests of the frame alone) none.
    virtual std::unique_ptr<FrameDialogs> CreateFrameDialogs(CHiddenFrame& frame);

    // The frame's timer period and the wait between frame attempts, shortened by the machine's
    // TrayTimerPeriodMs setting (tests); 2000 and 5000 ms otherwise.
    os::UINT agentCheckPeriodMs = 2000;
    os::DWORD frameRetryWaitMs = 5000;
    // The per-session mutex that tells a second instance the first runs; held for the process's life.
    os::UniqueKernelHandle instanceMutex;
    bool anotherInstanceRuns = false;
    // ---- end of start-up and shut-down

private:
    std::unique_ptr<AgentDispatcher> dispatcher_;
    std::unique_ptr<ReaderThread> reader_;
    // Outlives the frame, which only points at it.
    std::unique_ptr<FrameDialogs> frameDialogs_;
    mutable os::PlainMutex configurationVersionLock_;
    // The configuration-list version the agent last reported.
    std::wstring configurationVersion_ GUARDED_BY(configurationVersionLock_);
    // Guards the three selection lists above.
    os::PlainMutex selectionLock_;
    // ---- end of registration and commands

    os::HICON loadIcon(std::uint32_t id, int sizeMetric) const;
};

}  // namespace tray
