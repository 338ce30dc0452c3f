#include <cstdint>

#include "app/AgentServiceMessageIds.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "frame/HiddenFrame.h"
#include "Kernel/WatcherProtocol.h"
#include "os/Services.h"
#include "platform/PlatformInfo.h"
#include "utility/ErrorText.h"

namespace tray {

namespace {

// A lasting failure of the direct query is logged on the first of this many ticks in a row.
constexpr std::uint32_t STATE_FAILURES_PER_LOG_LINE = 90;
// The tray-log line of a start-up that can reach neither the agent service nor the watcher.
constexpr std::uint32_t AGENT_SERVICE_ACCESS_LOG_LINE = 1834;
// The time the person has after agreeing to a restart, and the wait for an agent still starting.
constexpr os::UINT RESTART_DELAY_MS = 5000;

// The watcher's side of the tray's requests, as the user reads it: false, with text `textId`
// naming the watcher, when the watcher does not run.
bool watcherRuns(std::wstring& out, std::uint32_t textId) {
    if (vq::WatcherPipe::isWatcherRunning()) return true;
    out = formatMessageText(textId, {vq::WatcherPipe::WATCHER_SERVICE_NAME});
    return false;
}

// The text of a failed watcher call: the system's for a transaction that failed, the watcher's own
// for an error it answered with.
std::wstring watcherErrorText(std::uint32_t result) {
    std::wstring text;
    if (result == vq::watcher::TRANSACTION_FAILED)
        vq::getLastErrorString(text);
    else
        text = loadMessageText(MSG_WATCHER_FAILED);
    return text;
}

// The state through the watcher; false with the text to log.
bool stateThroughWatcher(vq::WatcherPipe& watcherPipe, os::DWORD& state, std::wstring& errorText) {
    if (!watcherRuns(errorText, MSG_WATCHER_NOT_RUNNING_FOR_STATE)) return false;
    std::uint32_t value = 0;
    const std::uint32_t result = watcherPipe.getAgentStatus(value);
    if (result != 0) {
        errorText = watcherErrorText(result);
        return false;
    }
    state = value;
    return true;
}

}  // namespace

bool CTrayApp::OpenAgentServiceAccess(std::wstring& errorText) {
    if (agentServiceControl.open(errorText)) return true;
    useServiceControlManager = false;
    std::wstring watcherText;
    std::uint32_t state = 0;
    return watcherRuns(watcherText, MSG_WATCHER_NOT_RUNNING_FOR_STATE) && watcherPipe.getAgentStatus(state) == 0;
}

bool CTrayApp::CheckAgentServiceAccess() {
    std::wstring errorText;
    if (OpenAgentServiceAccess(errorText)) return true;
    os::MessageBoxW(nullptr, errorText.c_str(), GetAppTitle().c_str(), os::MB_ICONERROR);
    writeTrayLog(errorText, AGENT_SERVICE_ACCESS_LOG_LINE);
    return false;
}

bool CTrayApp::IsAgentRunning(bool& ok) {
    std::wstring errorText;
    if (useServiceControlManager) {
        const bool running = agentServiceControl.isRunning(errorText);
        ok = errorText.empty();
        if (!ok) writeTrayLog(errorText);
        return running;
    }
    os::DWORD state = 0;
    ok = stateThroughWatcher(watcherPipe, state, errorText);
    if (!ok) writeTrayLog(errorText);
    return ok && state == os::SERVICE_RUNNING;
}

os::DWORD CTrayApp::GetAgentServiceState(bool& ok) {
    std::wstring errorText;
    os::DWORD state = 0;
    ok = useServiceControlManager ? agentServiceControl.queryState(state, errorText)
                                  : stateThroughWatcher(watcherPipe, state, errorText);
    if (ok) return state;
    if (!errorText.empty()) writeTrayLog(errorText);
    return os::SERVICE_STOPPED;
}

os::DWORD CTrayApp::QueryAgentState(bool& ok) {
    std::wstring errorText;
    os::DWORD state = 0;
    if (!useServiceControlManager) {
        ok = stateThroughWatcher(watcherPipe, state, errorText);
        if (!ok) writeTrayLog(errorText);
        return ok ? state : AGENT_STATE_UNKNOWN;
    }
    ok = agentServiceControl.queryState(state, errorText);
    if (ok) {
        stateQueryFailures = 0;
        return state;
    }
    if (stateQueryFailures == 0 && !errorText.empty()) writeTrayLog(errorText);
    if (++stateQueryFailures == STATE_FAILURES_PER_LOG_LINE) stateQueryFailures = 0;
    return AGENT_STATE_UNKNOWN;
}

bool CTrayApp::IsPrivilegedUser() const {
    if (vq::isWindowsVista() || vq::isWindows7()) return agentServiceControl.isAdministrator;
    return agentServiceControl.canControl;
}

bool CTrayApp::StartAgentService(std::wstring& out) {
    if (!watcherRuns(out, MSG_WATCHER_NOT_RUNNING_FOR_START)) return false;
    const std::uint32_t result = watcherPipe.startAgentService();
    if (result == 0) return true;
    out = formatMessageText(MSG_AGENT_NOT_STARTED, {watcherErrorText(result)});
    return false;
}

bool CTrayApp::RestartStoppedAgent() {
    if (agentState != 0 || !restartRequested) return false;
    std::wstring out;
    if (!StartAgentService(out)) {
        writeTrayLog(out);
        return false;
    }
    restartRequested = false;
    return true;
}

bool CTrayApp::RestartAgent() {
    bool ok = false;
    if (!IsAgentRunning(ok) || !ok) return false;
    if (!SendAuthorisedShutdownCmd()) {
        writeTrayLog(L"CTrayApp::restartAgent - Failed to send shutdown command to the agent.");
        return false;
    }
    restartRequested = true;
    return true;
}

bool CTrayApp::PromptRestartAgent(const std::wstring& question) {
    bool ok = false;
    const os::DWORD state = GetAgentServiceState(ok);
    if (state != os::SERVICE_RUNNING && state != os::SERVICE_START_PENDING) return false;
    auto* frame = dynamic_cast<CHiddenFrame*>(m_pMainWnd);
    if (frame == nullptr) return false;
    if (!question.empty() && !frame->ConfirmInControlCenter(question)) return false;
    frame->ArmRestartTimer(RESTART_DELAY_MS);
    return true;
}

}  // namespace tray
