#include "agent/AgentService.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "Kernel/AgentChannelNames.h"
#include "agent/AgentStandIn.h"
#include "agent/DeviceLoop.h"
#include "agent/RequestPipe.h"
#include "os/Devices.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Services.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"

namespace agent {

namespace {

using nlohmann::json;

constexpr os::DWORD START_WAIT_HINT_MS = 3000;
// How often a held start looks for its file.
constexpr int HOLD_POLL_MS = 20;

// The dispatcher calls plain functions, so the service's state is the process's.
std::wstring servedName;
std::wstring servedPrefix;
os::SERVICE_STATUS_HANDLE statusHandle = nullptr;
os::PlainMutex statusLock;
os::SERVICE_STATUS status GUARDED_BY(statusLock){os::SERVICE_WIN32_OWN_PROCESS, os::SERVICE_START_PENDING, 0, 0, 0, 0, 0};
std::atomic<bool> ending{false};

std::string machineFile(const char* name) {
    const char* root = std::getenv("OSLAYER_ROOT");
    return std::string(root != nullptr ? root : ".") + "/" + name;
}

void report(os::DWORD state, os::DWORD exitCode = 0) {
    os::PlainLock guard(statusLock);
    status.dwCurrentState = state;
    status.dwWin32ExitCode = exitCode;
    status.dwControlsAccepted = state == os::SERVICE_RUNNING ? os::SERVICE_ACCEPT_STOP : 0;
    status.dwWaitHint = state == os::SERVICE_RUNNING || state == os::SERVICE_STOPPED ? 0 : START_WAIT_HINT_MS;
    os::SetServiceStatus(statusHandle, &status);
}

void controlHandler(os::DWORD control) {
    if (control == os::SERVICE_CONTROL_STOP) {
        ending = true;
        report(os::SERVICE_STOP_PENDING);
        return;
    }
    os::PlainLock guard(statusLock);
    os::SetServiceStatus(statusHandle, &status);
}

class ReportFile {
public:
    ReportFile() : file_(machineFile(SERVICE_REPORTS_FILE), std::ios::app) {}
    void emit(const json& line) {
        os::PlainLock guard(lock_);
        file_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
    }

private:
    os::PlainMutex lock_;
    std::ofstream file_ GUARDED_BY(lock_);
};

// A script's `hold-start` keeps the service starting until its file is in the machine's folder, so
// that a test meets an agent that has not finished starting; the wait ends too when the machine goes.
bool holdsStart(const std::string& line) {
    const json request = json::parse(line, nullptr, false);
    if (!request.is_object() || request.value("op", "") != "hold-start") return false;
    const std::string until = machineFile(request.value("until", "").c_str());
    const char* root = std::getenv("OSLAYER_ROOT");
    while (!std::filesystem::exists(until) && root != nullptr && std::filesystem::exists(root))
        std::this_thread::sleep_for(std::chrono::milliseconds(HOLD_POLL_MS));
    return true;
}

// The script's requests; false when one of them ends the agent.
bool applyRequests(AgentStandIn& agentStandIn) {
    std::ifstream requests(machineFile(SERVICE_REQUESTS_FILE));
    std::string line;
    while (std::getline(requests, line))
        if (!holdsStart(line) && !agentStandIn.controlLine(line)) return false;
    return true;
}

// Serves the device until the agent is told to end; the code of a failed start, else 0.
os::DWORD serve() {
    ReportFile reports;
    const std::wstring devicePath = vq::commandDevicePath(servedPrefix);
    os::UniqueKernelHandle device(os::CreateDeviceServerW(devicePath.c_str()));
    if (!device) {
        const os::DWORD error = os::GetLastError();
        reports.emit({{"event", "error"}, {"text", "cannot serve " + os::wideToUtf8(devicePath)}});
        return error;
    }
    // The agent holds the senders' turn event while it runs, so that it outlives any one sender.
    os::UniqueKernelHandle turn(
        os::CreateEventW(nullptr, os::FALSE, os::TRUE, vq::turnEventName(servedPrefix).c_str()));

    AgentStandIn agentStandIn(AgentSettings::ofMachine(), [&reports](const json& line) { reports.emit(line); });
    if (applyRequests(agentStandIn)) {
        RequestPipe requests(servedPrefix, agentStandIn, ending);
        if (!requests.serving())
            reports.emit({{"event", "error"}, {"text", "cannot serve the request pipe " +
                                                           os::wideToUtf8(requestPipeName(servedPrefix))}});
        reports.emit({{"event", "ready"}, {"device", os::wideToUtf8(devicePath)}, {"pid", os::GetCurrentProcessId()}});
        report(os::SERVICE_RUNNING);
        serveDevice(device.get(), agentStandIn, ending);
    }
    report(os::SERVICE_STOP_PENDING);
    return 0;
}

void serviceMain(os::DWORD, os::LPWSTR*) {
    // An own-process service: the manager does not look at the name.
    statusHandle = os::RegisterServiceCtrlHandlerW(servedName.c_str(), controlHandler);
    if (statusHandle == nullptr) return;
    report(os::SERVICE_START_PENDING);
    // Everything the service holds is let go before it reports itself stopped: the dispatcher then
    // returns and the process ends, so nothing may run after that report.
    report(os::SERVICE_STOPPED, serve());
}

}  // namespace

int runAgentService(const std::wstring& serviceName, const std::wstring& namePrefix) {
    servedName = serviceName;
    servedPrefix = namePrefix;
    const os::SERVICE_TABLE_ENTRYW table[] = {{servedName.data(), serviceMain}, {nullptr, nullptr}};
    if (!os::StartServiceCtrlDispatcherW(table)) {
        std::cerr << "KWZTPNAgent: not started as a service (error " << os::GetLastError() << ")"
                  << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace agent
