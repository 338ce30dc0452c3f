// oslayer-machine: makes a machine folder, shows it and one of its services, reads and writes its
// registry, shows a session's desktop and acts on it, stops its daemon. The usage below says how; exit status 0 done, 1 failed, 2 bad command
// line.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DesktopCommand.h"
#include "RegistryCommand.h"
#include "ToolErrors.h"
#include "base/Machine.h"
#include "machine-core/DaemonProcess.h"
#include "machine-core/DesktopProcess.h"
#include "machine-core/MachineConfig.h"
#include "machine-core/MachineFolders.h"
#include "machine-core/MachineSetup.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"

namespace {

using namespace os::detail;
using machinetool::EXIT_FAILED;
using machinetool::EXIT_USAGE;
using machinetool::UsageError;

// Passed to both stopDaemon and stopDesktops by the stop command.
constexpr std::chrono::milliseconds STOP_TIMEOUT{10000};

// Printed to standard output for --help, and to standard error after any usage error.
const char USAGE[] =
    "usage: oslayer-machine create DIR --windows MAJOR.MINOR --arch x86|x64 [--build N] [--service-pack N]\n"
    "                                  [--computer NAME] [--admin USER]... [--shell-folders-fail]\n"
    "       oslayer-machine show DIR\n"
    "       oslayer-machine service DIR NAME\n"
    "       oslayer-machine reg DIR query KEY [VALUE]\n"
    "       oslayer-machine reg DIR add KEY [VALUE [TYPE DATA]]\n"
    "       oslayer-machine reg DIR add-guarded KEY [VALUE [TYPE DATA]]\n"
    "       oslayer-machine reg DIR delete KEY [VALUE]\n"
    "       oslayer-machine desktop DIR [--session N] [state | act JSON]\n"
    "       oslayer-machine stop DIR\n"
    "       oslayer-machine --help\n"
    "\n"
    "reg works as the account that runs it. KEY begins with HKLM, HKCU, HKCR or HKU; TYPE is REG_SZ,\n"
    "REG_EXPAND_SZ, REG_MULTI_SZ (strings separated by \\0), REG_DWORD (decimal, or hexadecimal after 0x)\n"
    "or REG_BINARY (hexadecimal digits). add-guarded makes a new key for the system account and\n"
    "administrators only, and the keys made below it later too. service and reg start the machine's\n"
    "daemon when none runs; it and the machine's automatic services keep running until stop ends them.\n"
    "desktop prints the address at which a browser shows a session's desktop (session 1 unless told;\n"
    "readable by the session's account only); state prints its state as JSON: its windows, icons,\n"
    "message boxes and menus; act sends it one action as a person would, for example\n"
    "'{\"action\":\"window.close\",\"window\":\"0x0000123400000001\"}' or\n"
    "'{\"action\":\"session.change\",\"event\":7}'. It starts the desktop when none runs; stop ends it.\n";

// The command is checked against this list before the folder is required, so an unknown command is
// reported as such even without a folder.
const char* const COMMANDS[] = {"create", "show", "service", "reg", "desktop", "stop"};

// The options of create, as the machine.conf keys they set, so that machine.conf's reader checks
// them as it checks the file.
const std::map<std::string, std::string> VALUE_OPTIONS = {
    {"--windows", "WindowsVersion"},   {"--arch", "Architecture"},     {"--build", "BuildNumber"},
    {"--service-pack", "ServicePack"}, {"--computer", "ComputerName"},
};
const std::string ADMIN_OPTION = "--admin";

// The option that sets a machine.conf key, so that a fault in a value is told by the option the
// person typed.
std::string optionOfKey(const std::string& key) {
    for (const auto& [option, optionKey] : VALUE_OPTIONS)
        if (optionKey == key) return option;
    return key;
}

MachineConfig configFromOptions(const std::vector<std::string>& options) {
    std::map<std::string, std::string> values;
    std::string administrators;
    // Each value option takes the next word, and a later one overrides an earlier one. Every
    // --admin adds a name, so --admin a --admin b gives Administrators a,b.
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto key = VALUE_OPTIONS.find(options[i]);
        const bool takesValue = key != VALUE_OPTIONS.end() || options[i] == ADMIN_OPTION;
        // --shell-folders-fail takes no value. It is tested before the unknown-option check
        // because it is not in VALUE_OPTIONS.
        if (options[i] == "--shell-folders-fail") {
            values["ShellFolderQueriesFail"] = "yes";
        } else if (!takesValue) {
            throw UsageError("unknown option " + options[i] + " of create");
        } else if (i + 1 == options.size()) {
            throw UsageError(options[i] + " needs a value");
        } else if (options[i] == ADMIN_OPTION) {
            administrators += (administrators.empty() ? "" : ",") + options[++i];
        } else {
            values[key->second] = options[++i];
        }
    }
    if (!administrators.empty()) values["Administrators"] = administrators;
    try {
        return machineConfigFromValues(values);
    } catch (const MachineConfigError& error) {
        // A missing option is a fault of the command line and exits with status 2; any other fault
        // in a value exits with status 1.
        const std::string text = error.describe(optionOfKey(error.key));
        if (error.fault() == MachineConfigError::Fault::Missing) throw UsageError(text);
        throw std::runtime_error(text);
    }
}

int create(const std::string& folder, const std::vector<std::string>& options) {
    createMachine(folder, configFromOptions(options));
    std::cout << "created machine " << folder << "\n";
    return EXIT_SUCCESS;
}

int show(const std::string& folder) {
    MachineConfig config = readMachineConfig(folder);
    MachineFolders folders = machineFolders(config);
    std::string administrators;
    for (const std::wstring& name : config.administrators)
        administrators += (administrators.empty() ? "" : ", ") + os::wideToUtf8(name);
    // show does not call enterMachine; it only reads the folder and asks whether a daemon runs.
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
    // Indexed by state minus SERVICE_STOPPED, because the Win32 service states run from
    // SERVICE_STOPPED to SERVICE_PAUSED in this order. SERVICE_RUNNING (4) gives index 3, which is
    // running.
    static const char* const NAMES[] = {"stopped",          "start pending", "stop pending", "running",
                                        "continue pending", "pause pending", "paused"};
    return state >= os::SERVICE_STOPPED && state <= os::SERVICE_PAUSED ? NAMES[state - os::SERVICE_STOPPED]
                                                                       : "unknown";
}

// A stopped service's exit code with the system's text for it, which says why it is not running.
std::string exitCodeText(os::DWORD code) {
    const std::string text = machinetool::systemText(code);
    return "exit code " + std::to_string(code) + (text.empty() ? std::string() : " (" + text + ")");
}

// The commands that work in a machine as its programs do run in it from here on (its daemon
// starts if none runs).
void enterMachine(const std::string& folder) {
    // The path is made absolute and normalized, so the variable names the machine whatever the
    // later working directory. Any earlier value of the variable is overwritten.
    const std::string root = std::filesystem::absolute(folder).lexically_normal().string();
    readMachineConfig(root);  // refuses a folder that is no machine
    ::setenv(MACHINE_ROOT_VARIABLE, root.c_str(), 1);
}

// One service's state as the machine's service control manager reports it.
int service(const std::string& name) {
    const std::wstring wideName = os::utf8ToWide(name);
    // Each step runs only when the one before it succeeded, so GetLastError below reads the error
    // of whichever call failed first.
    const os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT));
    const os::UniqueServiceHandle service(
        manager ? os::OpenServiceW(manager.get(), wideName.c_str(), os::SERVICE_QUERY_STATUS) : nullptr);
    os::SERVICE_STATUS_PROCESS status{};
    os::DWORD needed = 0;
    const bool queried = service && os::QueryServiceStatusEx(service.get(), os::SC_STATUS_PROCESS_INFO,
                                                             reinterpret_cast<os::BYTE*>(&status), sizeof status, &needed);
    // Read right after the calls, before anything else can change the thread's last error.
    const os::DWORD error = os::GetLastError();
    if (!queried) {
        std::cout << "service " << name << ": cannot be read: " << machinetool::systemErrorText(error) << "\n";
        return EXIT_FAILED;
    }
    // A process id of 0 is left out, and the exit code is shown only for a stopped service.
    std::cout << "service " << name << ": " << stateName(status.dwCurrentState)
              << (status.dwProcessId ? ", pid " + std::to_string(status.dwProcessId) : std::string())
              << (status.dwCurrentState == os::SERVICE_STOPPED ? ", " + exitCodeText(status.dwWin32ExitCode) : std::string())
              << "\n";
    return EXIT_SUCCESS;
}

int stop(const std::string& folder) {
    readMachineConfig(folder);  // refuses a folder that is no machine
    // stopDaemon's result chooses between reporting the stop and reporting that no daemon ran; the
    // desktops are stopped either way.
    std::cout << (stopDaemon(folder, STOP_TIMEOUT) ? "stopped the daemon of " : "no daemon serves ") << folder << "\n";
    // The sessions' desktops belong to the machine as much as its daemon: none outlives a stop.
    for (std::uint32_t session : stopDesktops(folder, STOP_TIMEOUT))
        std::cout << "stopped the desktop of session " << session << "\n";
    return EXIT_SUCCESS;
}

int runCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty()) throw UsageError("no command given");
    const std::string& command = arguments[0];
    if (std::find(std::begin(COMMANDS), std::end(COMMANDS), command) == std::end(COMMANDS))
        throw UsageError("unknown command " + command);
    if (arguments.size() < 2) throw UsageError(command + " needs the machine folder");
    const std::string& folder = arguments[1];
    const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    // create never calls enterMachine, because its folder is not a machine yet.
    if (command == "create") return create(folder, rest);
    if (command == "reg") {
        enterMachine(folder);
        return machinetool::runRegistryCommand(rest);
    }
    // desktop gets an absolute path but does not enter the machine; runDesktopCommand checks the
    // folder itself.
    if (command == "desktop") return machinetool::runDesktopCommand(
        std::filesystem::absolute(folder).lexically_normal().string(), rest);
    if (command == "service") {
        if (rest.size() != 1) throw UsageError("service takes the machine folder and one service name");
        enterMachine(folder);
        return service(rest[0]);
    }
    // Only show and stop are left here, and neither takes words after the folder.
    if (!rest.empty()) throw UsageError(command + " takes only the machine folder");
    return command == "show" ? show(folder) : stop(folder);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // --help and -h count only as the sole argument. Next to other words they reach runCommand and
    // are refused as an unknown command.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << USAGE;
        return EXIT_SUCCESS;
    }
    try {
        return runCommand(arguments);
    } catch (const UsageError& error) {
        std::cerr << "oslayer-machine: " << error.what() << "\n\n" << USAGE;
        return EXIT_USAGE;
    } catch (const std::exception& failure) {
        std::cerr << "oslayer-machine: " << failure.what() << "\n";
        return EXIT_FAILED;
    }
}
