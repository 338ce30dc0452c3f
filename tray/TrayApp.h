#pragma once
// The tray program's application object: the one object every part of the program reaches. It
// holds the agent's state, the command channel, the watcher pipe's client, the languages and their
// libraries, the two locks and the open dialogs, and loads the product's icons from the shared
// resource library. Its start-up and shut-down (InitInstance, ExitInstance), the hidden frame and
// the reader come with the program's runtime; the members they use are here already.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "AgentRequests.h"
#include "Kernel/ExternCmdChannel.h"
#include "Kernel/WatcherPipe.h"
#include "TrayAppState.h"
#include "TrayLists.h"
#include "UI/ProductParameters.h"
#include "UI/ReportableEvents.h"
#include "os/Resources.h"
#include "os/Services.h"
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

// Whether the tray program may start and stop the agent service itself: the handles are opened
// once at start-up and kept for the life of the program.
struct AgentServiceControl {
    bool canControl = false;       // the service could be opened with start and stop rights
    bool isAdministrator = false;  // the process token holds BUILTIN\Administrators
    os::SC_HANDLE manager = nullptr;
    os::SC_HANDLE service = nullptr;
};

// The application object's state without a window (user, program folder, uptime, titles, languages
// and the files picked per language) is TrayAppState's, so those members and operations are the
// application object's own.
class CTrayApp : public os::CWinApp, public TrayAppState, public AgentRequests {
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
    // What the user ticked in the control centre's lists: quarantine and allowed item ids, process ids.
    std::vector<std::wstring> selectedQuarantineItems;
    std::vector<std::wstring> selectedAllowedItems;
    std::vector<std::uint32_t> selectedProcesses;
    // The update state: requested, and the update watchdog's ticks; both cleared by CancelUpdate.
    std::atomic<std::uint32_t> updateInProgress{0};
    std::atomic<std::uint32_t> updateTicks{0};
    // Ticks of the frame's 2000 ms timer since registration was last requested; the reader resets
    // them when it registers.
    std::atomic<std::uint8_t> registrationRetryTicks{0};
    // The numbers of the registered window messages that open the control centre and the support form.
    os::UINT openMessage = 0;
    os::UINT submitForSupportMessage = 0;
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

    // The user-interface channel the agent delivers to, named at start-up.
    vq::UIChannel uiChannel;
    // Every list and queue between the reader and the dialogs.
    TrayLists lists{*this};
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

private:
    mutable os::PlainMutex configurationVersionLock_;
    // The configuration-list version the agent last reported.
    std::wstring configurationVersion_ GUARDED_BY(configurationVersionLock_);
    // Guards the three selection lists above.
    os::PlainMutex selectionLock_;
    // ---- end of registration and commands

    os::HICON loadIcon(std::uint32_t id, int sizeMetric) const;
};

}  // namespace tray
