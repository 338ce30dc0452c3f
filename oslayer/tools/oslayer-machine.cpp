// oslayer-machine: makes a machine folder, shows it, stops its daemon.
//   oslayer-machine create DIR --windows MAJOR.MINOR --arch x86|x64 [--build N] [--service-pack N]
//                              [--computer NAME] [--admin USER]... [--shell-folders-fail]
//   oslayer-machine show DIR
//   oslayer-machine stop DIR
// Exit status: 0 done, 1 failed, 2 bad command line.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "DaemonProcess.h"
#include "MachineConfig.h"
#include "MachineFolders.h"
#include "MachineSetup.h"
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
        if (!options.empty()) return usage();
        if (command == "show") return show(folder);
        if (command == "stop") return stop(folder);
        return usage();
    } catch (const std::exception& failure) {
        std::cerr << "oslayer-machine: " << failure.what() << "\n";
        return EXIT_FAILED;
    }
}
