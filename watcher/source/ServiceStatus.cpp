#include "ServiceStatus.h"

#include <string>

#include "WatcherLimits.h"
#include "os/Errors.h"
#include "os/EventLog.h"
#include "os/PlainMutex.h"

namespace watcher {

namespace {

constexpr std::size_t EVENT_TEXT_CHARACTERS = 256;

// Reports come from the service thread and from the control handler on the dispatcher's thread.
os::PlainMutex statusLock;
bool debugMode = false;
os::SERVICE_STATUS_HANDLE statusHandle = nullptr;
os::SERVICE_STATUS status GUARDED_BY(statusLock){os::SERVICE_WIN32_OWN_PROCESS, os::SERVICE_START_PENDING, 0, 0, 0, 0, 0};
os::DWORD checkPoint GUARDED_BY(statusLock) = 1;
os::DWORD recordedError = 0;

// Every report, the answer to a control included: a pending state moves the check point on, so that
// the manager sees the start going forward; running and stopped carry 0.
bool reportLocked(os::DWORD state, os::DWORD exitCode, os::DWORD waitHint) REQUIRES(statusLock) {
    status.dwControlsAccepted = 0;
    status.dwCurrentState = state;
    status.dwWin32ExitCode = exitCode;
    status.dwWaitHint = waitHint;
    status.dwCheckPoint = (state == os::SERVICE_RUNNING || state == os::SERVICE_STOPPED) ? 0 : checkPoint++;
    if (os::SetServiceStatus(statusHandle, &status)) return true;
    reportEventLogError(L"SetServiceStatus");
    return false;
}

}  // namespace

void setDebugMode() { debugMode = true; }

void setStatusHandle(os::SERVICE_STATUS_HANDLE handle) { statusHandle = handle; }

bool reportStatusToScm(os::DWORD state, os::DWORD exitCode, os::DWORD waitHint) {
    if (debugMode) return true;
    os::PlainLock lock(statusLock);
    return reportLocked(state, exitCode, waitHint);
}

void reportCurrentStatus() {
    if (debugMode) return;
    os::PlainLock lock(statusLock);
    reportLocked(status.dwCurrentState, 0, 0);
}

void reportEventLogError(const std::wstring& message) {
    if (debugMode) return;
    recordedError = os::GetLastError();
    os::EVENT_SOURCE_HANDLE source = os::RegisterEventSourceW(nullptr, SERVICE_NAME);
    if (source == nullptr) return;
    std::wstring text = std::wstring(SERVICE_NAME) + L" error: " + std::to_wstring(recordedError);
    text.resize(std::min(text.size(), EVENT_TEXT_CHARACTERS - 1));
    const wchar_t* strings[] = {text.c_str(), message.c_str()};
    os::ReportEventW(source, os::EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 2, 0, strings, nullptr);
    os::DeregisterEventSource(source);
}

os::DWORD lastReportedError() { return recordedError; }

}  // namespace watcher
