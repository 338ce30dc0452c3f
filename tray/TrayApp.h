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

#include "Kernel/ExternCmdChannel.h"
#include "Kernel/WatcherPipe.h"
#include "TrayAppState.h"
#include "UI/ProductParameters.h"
#include "UI/ReportableEvents.h"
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

private:
    os::HICON loadIcon(std::uint32_t id, int sizeMetric) const;
};

}  // namespace tray
