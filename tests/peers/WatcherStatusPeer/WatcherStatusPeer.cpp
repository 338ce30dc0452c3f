// A service made of the watcher's status reports, for the service host's test of what the manager is
// told while the service starts. The manager passes no control to a service that is still starting,
// so it plays the one that would come: it reports start pending as the watcher's first step does,
// answers a control as the watcher's handler does, and then stays pending. Once both reports are
// made it writes the line "answered" to the file named like its program with ".log" added.
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "ServiceStatus.h"
#include "WatcherLimits.h"
#include "os/Services.h"

namespace {

std::string logPath;

void answerControl(os::DWORD) { watcher::reportCurrentStatus(); }

void serviceMain(os::DWORD, os::LPWSTR*) {
    const os::SERVICE_STATUS_HANDLE handle = os::RegisterServiceCtrlHandlerW(watcher::SERVICE_NAME, answerControl);
    if (handle == nullptr) return;
    watcher::setStatusHandle(handle);
    if (!watcher::reportStatusToScm(os::SERVICE_START_PENDING, 0, watcher::START_WAIT_HINT_MS)) return;
    answerControl(os::SERVICE_CONTROL_INTERROGATE);
    std::ofstream(logPath, std::ios::app) << "answered" << std::endl;
    std::mutex never;
    std::unique_lock<std::mutex> guard(never);
    std::condition_variable().wait(guard, [] { return false; });
}

}  // namespace

int main(int, char** argv) {
    logPath = std::string(argv[0]) + ".log";
    wchar_t name[] = L"SimpleService";
    const os::SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    return os::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
