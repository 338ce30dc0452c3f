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
#include "Kernel/ExternCmdChannel.h"
#include "Kernel/WatcherPipe.h"
#include "ActivityItemMaker.h"
#include "TrayAppState.h"
#include "UI/ProductParameters.h"
#include "UI/ReportableEvents.h"
#include "UI/UiSettings.h"
#include "os/Resources.h"
#include "os/Services.h"
#include "os/WinApp.h"
#include "os/Windows.h"
#include "utility/ReadWriteLock.h"

namespace tray {

// The dialogs the application object keeps open, one of each at a time.
class CControlCenterDlg;
class CRebootDlg;
class CRemovalInProgressDlg;
class CShutdownDetectedDlg;
class CUpdateProgressDlg;
class CUpdateCheckDlg;
class CSubmitSupportDlg;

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
constexpr const wchar_t* LOCAL_NOTIFICATION_KEY = L"local";

// What CTrayApp::QueryAgentState reports when the agent service's state could not be read: no
// state of a service, so the frame's timer, which acts on running and stopped, changes nothing.
constexpr os::DWORD AGENT_STATE_UNKNOWN = 0;

// The application object's state without a window (user, program folder, uptime, titles, languages
// and the files picked per language) is TrayAppState's, so those members and operations are the
// application object's own.
class CTrayApp : public os::CWinApp, public TrayAppState {
public:
    CTrayApp() = default;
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

    AgentServiceControl agentServiceControl;
    // 0 the agent is not running or its state is unknown, 1 it runs and the tray is not registered,
    // 2 registered. The reader thread reads it, the user-interface thread writes it.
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
    // What the user ticked in the control centre's lists: quarantine and allowed item ids, process ids.
    std::vector<std::wstring> selectedQuarantineItems;
    std::vector<std::wstring> selectedAllowedItems;
    std::vector<std::uint32_t> selectedProcesses;
    // The update state: requested, and the update watchdog's ticks; both cleared by CancelUpdate.
    std::atomic<std::uint32_t> updateInProgress{0};
    std::atomic<std::uint32_t> updateTicks{0};
    // Ticks of the frame's 2000 ms timer since registration was last requested.
    std::uint8_t registrationRetryTicks = 0;
    // The numbers of the registered window messages that open the control centre and the support form.
    os::UINT openMessage = 0;
    os::UINT submitForSupportMessage = 0;
    // The configuration-list version the agent last reported.
    std::wstring configurationVersion;
    os::HMODULE scriptingLibrary = nullptr;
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
    vq::ReadWriteLock statusLock;
    // Held exclusively while the language changes, shared by the reader while it reads the
    // reportable-event configuration.
    vq::ReadWriteLock configurationLock;
    // Set when the tray itself asked the agent to stop so that it can be started again.
    std::atomic<bool> restartRequested{false};

    // ---- Agent service control (TrayAppAgentService.cpp): the agent service's state, read from the
    // service control manager when the service could be opened, else from the watcher; the agent
    // is started only through the watcher.

    // Opens the agent service for the process's life; when it cannot be opened, falls back to the
    // watcher for every later query. False, with the user's text in `errorText`, when neither works.
    bool OpenAgentServiceAccess(std::wstring& errorText);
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
    // One user's log, newest first, while the history holds fewer than its maximum of rows. For the
    // own log the pending list's counter goes on after the highest stored sequence number, whether
    // or not its rows fit into the history.
    bool LoadUiEventLog(const std::wstring& name, bool isOwn, const ActivityLists& lists);

    // The frame's templates of the configuration's notification windows and activity rows, by
    // name, replacing any of the same name. True when every record was taken.
    bool LoadNotificationMessages(NotificationTemplates& templates) const;
    bool LoadEventLogItems(ActivityTemplates& templates) const;

    // The user-interface settings (Ui key) the history's level is chosen by.
    vq::UiSettings uiSettings;
    // ---- end of activity history

private:
    os::HICON loadIcon(std::uint32_t id, int sizeMetric) const;
};

}  // namespace tray
