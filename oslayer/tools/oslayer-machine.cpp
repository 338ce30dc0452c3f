// oslayer-machine: makes a machine folder, shows it, stops its daemon.
//   oslayer-machine create DIR --windows MAJOR.MINOR --arch x86|x64 [--build N] [--service-pack N]
//                              [--computer NAME] [--admin USER]... [--shell-folders-fail]
//   oslayer-machine show DIR
//   oslayer-machine service DIR NAME
//   oslayer-machine stop DIR
// Exit status: 0 done, 1 failed, 2 bad command line.
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/Machine.h"
#include "machine-core/DaemonProcess.h"
#include "machine-core/MachineConfig.h"
#include "machine-core/MachineFolders.h"
#include "machine-core/MachineSetup.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"

namespace {

using namespace os::detail;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr std::chrono::milliseconds STOP_TIMEOUT{10000};

const char USAGE[] =
    "usage: oslayer-machine create DIR --windows MAJOR.MINOR --arch x86|x64 [--build N] [--service-pack N]\n"
    "                                  [--computer NAME] [--admin USER]... [--shell-folders-fail]\n"
    "       oslayer-machine show DIR\n"
    "       oslayer-machine service DIR NAME\n"
    "       oslayer-machine stop DIR\n";

// The options of create, as the machine.conf keys they set, so that machine.conf's reader checks
// them as it checks the file.
const std::map<std::string, std::string> VALUE_OPTIONS = {
    {"--windows", "WindowsVersion"},   {"--arch", "Architecture"},     {"--build", "BuildNumber"},
    {"--service-pack", "ServicePack"}, {"--computer", "ComputerName"},
};

int usage() {
    std::cerr << USAGE;
    return EXIT_USAGE;
}

int create(const std::string& folder, const std::vector<std::string>& options) {
    std::map<std::string, std::string> values;
    std::string administrators;
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto key = VALUE_OPTIONS.find(options[i]);
        if (options[i] == "--shell-folders-fail") {
            values["ShellFolderQueriesFail"] = "yes";
        } else if (options[i] == "--admin" && i + 1 < options.size()) {
            administrators += (administrators.empty() ? "" : ",") + options[++i];
        } else if (key != VALUE_OPTIONS.end() && i + 1 < options.size()) {
            values[key->second] = options[++i];
        } else {
            return usage();
        }
    }
    if (!administrators.empty()) values["Administrators"] = administrators;
    createMachine(folder, machineConfigFromValues(values));
    std::cout << "created machine " << folder << "\n";
    return EXIT_SUCCESS;
}

int show(const std::string& folder) {
    MachineConfig config = readMachineConfig(folder);
    MachineFolders folders = machineFolders(config);
    std::string administrators;
    for (const std::wstring& name : config.administrators)
        administrators += (administrators.empty() ? "" : ", ") + os::wideToUtf8(name);
    std::optional<pid_t> daemon = runningDaemonPid(folder);
    std::cout << "machine " << folder << "\n"
              << "  Windows " << config.majorVersion << "." << config.minorVersion << " build " << config.buildNumber
              << (config.servicePack ? " service pack " + std::to_string(config.servicePack) : std::string()) << ", "
              << (config.is64Bit() ? "64-bit" : "32-bit") << "\n"
              << "  computer name " << os::wideToUtf8(config.computerName) << "\n"
              << "  administrators " << (administrators.empty() ? "(only the system account)" : administrators) << "\n"
              << "  windows folder " << os::wideToUtf8(folders.windows) << "\n"
              << "  shell folder queries " << (config.shellFolderQueriesFail ? "fail" : "answer") << "\n"
              << "  daemon " << (daemon ? "running, pid " + std::to_string(*daemon) : std::string("not running"))
              << "\n";
    return EXIT_SUCCESS;
}

const char* stateName(os::DWORD state) {
    static const char* const NAMES[] = {"stopped",          "start pending", "stop pending", "running",
                                        "continue pending", "pause pending", "paused"};
    return state >= os::SERVICE_STOPPED && state <= os::SERVICE_PAUSED ? NAMES[state - os::SERVICE_STOPPED]
                                                                       : "unknown";
}

// One service's state as the machine's service control manager reports it (its daemon starts if
// none runs).
int service(const std::string& folder, const std::string& name) {
    readMachineConfig(folder);  // refuses a folder that is no machine
    ::setenv(MACHINE_ROOT_VARIABLE, folder.c_str(), 1);
    const std::wstring wideName = os::utf8ToWide(name);
    os::SC_HANDLE manager = os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT);
    os::SC_HANDLE service = manager ? os::OpenServiceW(manager, wideName.c_str(), os::SERVICE_QUERY_STATUS) : nullptr;
    os::SERVICE_STATUS_PROCESS status{};
    os::DWORD needed = 0;
    const bool queried = service && os::QueryServiceStatusEx(service, os::SC_STATUS_PROCESS_INFO,
                                                             reinterpret_cast<os::BYTE*>(&status), sizeof status, &needed);
    const os::DWORD error = os::GetLastError();
    if (service) os::CloseServiceHandle(service);
    if (manager) os::CloseServiceHandle(manager);
    if (!queried) {
        std::cout << "service " << name << ": cannot be read, error " << error << "\n";
        return EXIT_FAILED;
    }
    std::cout << "service " << name << ": " << stateName(status.dwCurrentState)
              << (status.dwProcessId ? ", pid " + std::to_string(status.dwProcessId) : std::string())
              << (status.dwCurrentState == os::SERVICE_STOPPED ? ", exit code " + std::to_string(status.dwWin32ExitCode)
                                                               : std::string())
              << "\n";
    return EXIT_SUCCESS;
}

int stop(const std::string& folder) {
    readMachineConfig(folder);  // refuses a folder that is no machine
    std::cout << (stopDaemon(folder, STOP_TIMEOUT) ? "stopped the daemon of " : "no daemon serves ") << folder << "\n";
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string command = argv[1];
    std::string folder = argv[2];
    std::vector<std::string> options(argv + 3, argv + argc);
    try {
        if (command == "create") return create(folder, options);
        if (command == "service" && options.size() == 1) return service(folder, options[0]);
        if (!options.empty()) return usage();
        if (command == "show") return show(folder);
        if (command == "stop") return stop(folder);
        return usage();
    } catch (const std::exception& failure) {
        std::cerr << "oslayer-machine: " << failure.what() << "\n";
        return EXIT_FAILED;
    }
}
