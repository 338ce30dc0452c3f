// A service program for the service tests, run by the machine's service control manager. It writes
// what happens to it, one line at a time, to the file named like its program with ".log" added
// (tests install it under a name of its own per service):
//
//   main|ARG|ARG...          its command line, after the program
//   service|ARG|ARG...       the arguments ServiceMain received
//   control|N                each control its handler received
//   stopping                 just before it reports SERVICE_STOPPED: once that report is made the
//                            dispatcher returns and the process may end at any moment, so no
//                            work, not even a log line, may follow it
//   dispatcher|CODE          StartServiceCtrlDispatcherW's result (0 when it returned TRUE)
//
// Its first argument chooses how it behaves ("normal" when it is none of these):
//   normal     reports running, accepting stop and pause/continue; stops on a stop control;
//              control 201 is refused with ERROR_CALL_NOT_IMPLEMENTED
//   no-stop    reports running, accepting no control, and answers every control with a fresh
//              report of its state (as the watcher does)
//   pending    reports start pending and stays so
//   idle       never connects to the manager
//   exit       ends at once with exit code 3, without connecting
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"

namespace {

using namespace os;

constexpr DWORD REFUSED_CONTROL = 201;

std::string logPath;
std::string mode = "normal";
std::mutex lock;
std::condition_variable stopRequested;
bool stopping = false;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{};

void logLine(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    std::ofstream(logPath, std::ios::app) << line << std::endl;
}

void report(DWORD state, DWORD accepted) {
    std::lock_guard<std::mutex> guard(lock);
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = accepted;
    status.dwCheckPoint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 1 : 0;
    SetServiceStatus(statusHandle, &status);
}

constexpr DWORD NORMAL_CONTROLS = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;

DWORD handler(DWORD control, DWORD, void*, void*) {
    logLine("control|" + std::to_string(control));
    if (mode == "no-stop") {
        report(SERVICE_RUNNING, 0);
        return ERROR_SUCCESS;
    }
    switch (control) {
        case SERVICE_CONTROL_STOP: {
            report(SERVICE_STOP_PENDING, 0);
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
            stopRequested.notify_all();
            return ERROR_SUCCESS;
        }
        case SERVICE_CONTROL_PAUSE:
            report(SERVICE_PAUSED, NORMAL_CONTROLS);
            return ERROR_SUCCESS;
        case SERVICE_CONTROL_CONTINUE:
            report(SERVICE_RUNNING, NORMAL_CONTROLS);
            return ERROR_SUCCESS;
        case REFUSED_CONTROL:
            return ERROR_CALL_NOT_IMPLEMENTED;
        default:
            return ERROR_SUCCESS;
    }
}

std::string joined(const std::string& head, DWORD count, LPWSTR* arguments) {
    std::string line = head;
    for (DWORD i = 0; i < count; ++i) line += "|" + wideToUtf8(arguments[i]);
    return line;
}

void serviceMain(DWORD count, LPWSTR* arguments) {
    logLine(joined("service", count, arguments));
    statusHandle = RegisterServiceCtrlHandlerExW(L"TestService", handler, nullptr);
    report(SERVICE_START_PENDING, 0);
    if (mode == "pending") return;
    report(SERVICE_RUNNING, mode == "no-stop" ? 0 : NORMAL_CONTROLS);
    std::unique_lock<std::mutex> guard(lock);
    stopRequested.wait(guard, [] { return stopping; });
    guard.unlock();
    logLine("stopping");
    report(SERVICE_STOPPED, 0);
}

}  // namespace

int main(int argc, char** argv) {
    logPath = std::string(argv[0]) + ".log";
    std::string line = "main";
    for (int i = 1; i < argc; ++i) line += "|" + std::string(argv[i]);
    logLine(line);
    if (argc > 1) mode = argv[1];
    if (mode == "exit") return 3;
    if (mode == "idle") {
        std::mutex never;
        std::unique_lock<std::mutex> guard(never);
        std::condition_variable().wait(guard, [] { return false; });
    }
    wchar_t name[] = L"TestService";
    const SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    BOOL dispatched = StartServiceCtrlDispatcherW(table);
    logLine("dispatcher|" + std::to_string(dispatched ? 0 : GetLastError()));
    return dispatched ? 0 : 1;
}
