// The tray's side of its registration with the agent: the status command, the agent's client
// registration, the announcement of the tray as the agent's user interface (directly and through the
// watcher), the list requests that follow, and the configuration version and update state the agent
// reports.
#include <string>

#include "frame/FrameMessages.h"
#include "Kernel/WatcherProtocol.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "os/System.h"
#include "platform/PlatformInfo.h"
#include "platform/ProgramPath.h"
#include "utility/ErrorText.h"

namespace tray {

namespace {

// The start state also asks for primary access in SendUIStatusCmd. Any other state asks for 0.
constexpr std::uint8_t STATUS_START = 1;
constexpr std::uint8_t STATUS_EXIT = 0;
constexpr std::uint16_t PRIMARY_ACCESS = 2;
// The process command's actions that announce and withdraw the agent's user-interface process.
constexpr std::uint8_t ACTION_SET_SDK_UI = 14;
constexpr std::uint8_t ACTION_REMOVE_SDK_UI = 15;
constexpr std::uint8_t SET_SDK_UI_VALUE = 13;
// The version text whose configuration counts as present.
constexpr const wchar_t* PRESENT_CONFIG_VERSION = L"0";

constexpr std::uint32_t MSG_WATCHER_NOT_RUNNING_FOR_REGISTRATION = 0x70164;
constexpr std::uint32_t MSG_WATCHER_CALL_FAILED = 0x7011E;

constexpr std::uint32_t REQUEST_INFO_FAILED_LINE = 960;
constexpr std::uint32_t SET_SDK_UI_FAILED_LINE = 992;
constexpr std::uint32_t REMOVE_SDK_UI_FAILED_LINE = 1016;

}  // namespace

bool CTrayApp::SendUIStatusCmd(std::uint8_t state) {
    ExclusiveHold hold(statusLock);
    // If the status lock cannot be taken, nothing is sent. A channel without a name also sends
    // nothing.
    if (!hold) return false;
    std::wstring channelName;
    bool sent = false;
    if (uiChannel.getName(channelName)) {
        const std::wstring locale = vq::getUserDefaultLocaleName().c_str();
        sent = commandChannel.sendUIStatus(state, state == STATUS_START ? PRIMARY_ACCESS : 0, userName,
                                           os::GetCurrentProcessId(), channelName, locale);
    }
    return sent;
}

int CTrayApp::SendUIAppStatus(std::uint8_t state) {
    const int stateOnEntry = agentState;
    // With agentState 0, nothing is sent and 0 is returned. Otherwise the caller gets the state as
    // it was on entry.
    if (stateOnEntry == 0) return 0;
    if (!SendUIStatusCmd(state)) writeTrayLog(L"CTrayApp failed to send UI App status to agent.");
    // Sending exit while registered drops the state to 1, so the next RequestAgentInfo sends start
    // again instead of the list requests.
    if (state == STATUS_EXIT && stateOnEntry == REGISTERED_WITH_AGENT) agentState = 1;
    return stateOnEntry;
}

void CTrayApp::RequestAgentInfo() {
    // The requests go out only while the session is active, and only in state 1 or after
    // registration.
    if (!sessionActive) return;
    const int state = agentState;
    if (state == 1) {
        SendUIAppStatus(STATUS_START);
        return;
    }
    if (state != REGISTERED_WITH_AGENT) return;
    SetSdkUi();
    // Earlier request state is cleared before both lists are requested again.
    lists.quarantineList.ClearRequested();
    lists.characteristics.ResetRequest();
    lists.characteristics.RequestFromAgent();
    lists.quarantineList.RequestFromAgent();
    if (!SendRequestInfoCmd(RequestKind::AtRegistration))
        writeTrayLog(L"ReaderThread failed to send RequestInfoCmd to the agent.", REQUEST_INFO_FAILED_LINE);
    // Which page the control centre shows is the frame's to read.
    postToFrame(frameWindow, WM_REQUEST_SHOWN_LIST, pageBit(PAGE_ALLOWED_ITEMS) | pageBit(PAGE_PROCESSES));
    // The retry counter is reset even when the information request could not be sent.
    registrationRetryTicks = 0;
}

void CTrayApp::OnClientRegistration(std::uint16_t clientId, std::uint16_t accessLevel) {
    // The id and access level must be stored before RequestAgentInfo, because maySend checks them
    // on every command that call sends.
    commandChannel.setClientId(clientId);
    commandChannel.setAccessLevel(accessLevel);
    agentState = REGISTERED_WITH_AGENT;
    RequestAgentInfo();
}

void CTrayApp::SetSdkUi() {
    if (agentState != REGISTERED_WITH_AGENT) return;
    // The announcement carries this process's id, node 0 and the program's path.
    if (!SendProcessPid(os::GetCurrentProcessId(), 0, ACTION_SET_SDK_UI, vq::getProgramPath(), 0, SET_SDK_UI_VALUE))
        writeTrayLog(L"CTrayApp failed to SendProcessPid (set sdk ui) to the agent.", SET_SDK_UI_FAILED_LINE);
    std::wstring failure;
    // The frame's timer 5 tries the watcher once more; a timer belongs to the frame's thread.
    if (!RegisterUiThroughWatcher(failure)) postToFrame(frameWindow, WM_RETRY_WATCHER_REGISTRATION);
}

void CTrayApp::RemoveSdkUi() {
    if (agentState != REGISTERED_WITH_AGENT) return;
    if (!SendProcessPid(os::GetCurrentProcessId(), 0, ACTION_REMOVE_SDK_UI, std::wstring(), 0, 0))
        writeTrayLog(L"CTrayApp failed to SendProcessPid (remove sdk ui) to the agent.", REMOVE_SDK_UI_FAILED_LINE);
}

bool CTrayApp::CheckWatcherRunning(std::wstring& out, std::uint32_t textId) {
    if (vq::WatcherPipe::isWatcherRunning()) return true;
    out = formatMessageText(textId, {vq::WatcherPipe::WATCHER_SERVICE_NAME});
    return false;
}

// With result 0, out is left as the caller passed it.
void CTrayApp::GetWatcherErrorText(std::uint32_t result, std::wstring& out) {
    if (result == vq::watcher::TRANSACTION_FAILED)
        vq::getLastErrorString(out);
    else if (result != 0)
        out = loadMessageText(MSG_WATCHER_CALL_FAILED);
}

bool CTrayApp::RegisterUiThroughWatcher(std::wstring& out) {
    if (!CheckWatcherRunning(out, MSG_WATCHER_NOT_RUNNING_FOR_REGISTRATION)) return false;
    const std::uint32_t result = watcherPipe.registerWithAgent();
    if (result == 0) return true;
    GetWatcherErrorText(result, out);
    return false;
}

void CTrayApp::SetConfigVersion(const std::wstring& version) {
    // An empty version is ignored. The same version again, such as "12" reported twice, is logged
    // only once.
    if (version.empty()) return;
    {
        os::PlainLock hold(configurationVersionLock_);
        if (version == configurationVersion_) return;
        configurationVersion_ = version;
    }
    // The line is written after the lock has been released.
    writeTrayLog(L"Configuration version:" + version);
}

std::wstring CTrayApp::GetConfigVersion() const {
    os::PlainLock hold(configurationVersionLock_);
    return configurationVersion_;
}

bool CTrayApp::HasConfigVersion() const { return GetConfigVersion() == PRESENT_CONFIG_VERSION; }

bool CTrayApp::CancelUpdate(bool send) {
    updateInProgress = 0;
    updateTicks = 0;
    // The counters are cleared even when nothing is sent. With send set, the result is the
    // command's own, which is false while unregistered or without primary access.
    if (!send) return true;
    writeTrayLog(L"Update cancelled.");
    return SendCancelUpdateCmd();
}

}  // namespace tray
