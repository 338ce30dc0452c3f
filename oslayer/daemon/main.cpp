// oslayerd: the daemon of one machine. Usage:
//   oslayerd [--detach] [--folder-check-ms N] [--frame-time-limit-ms N] MACHINE_FOLDER
// With --detach it leaves its caller: the first process returns once the daemon serves (exit 0) or
// could not start (exit 1), and the daemon goes on in a session of its own, writing its lines to
// <machine>/oslayerd.log. Without it, it serves in the foreground. A daemon that finds another one
// serving the machine ends at once: exit 3 in the foreground, 0 (the machine is served) detached.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "DaemonControl.h"
#include "DaemonLog.h"
#include "DaemonServer.h"
#include "RegistryHandler.h"
#include "ServiceHandler.h"
#include "ServiceManager.h"
#include "base/Machine.h"
#include "machine-core/InstanceLock.h"
#include "machine-core/MachineConfig.h"
#include "machine-core/ServerDetach.h"
#include "protocol/Protocol.h"

namespace {

using namespace os;

constexpr int EXIT_ALREADY_RUNNING = 3;
constexpr int EXIT_USAGE = 2;
constexpr const char* REGISTRY_FILE = "registry.db";
constexpr const char* LOG_FILE = "oslayerd.log";

struct Options {
    bool detach = false;
    std::chrono::milliseconds folderCheckInterval = daemon::DaemonServer::DEFAULT_FOLDER_CHECK_INTERVAL;
    std::chrono::milliseconds frameTimeLimit = daemon::DaemonServer::DEFAULT_FRAME_TIME_LIMIT;
    std::string machineFolder;
};

// A positive count of milliseconds; false for anything else.
bool parseMilliseconds(const char* text, std::chrono::milliseconds& value) {
    char* end = nullptr;
    long count = std::strtol(text, &end, 10);
    if (*end != '\0' || count <= 0) return false;
    value = std::chrono::milliseconds(count);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--detach") {
            options.detach = true;
        } else if (argument == "--folder-check-ms" && i + 1 < argc) {
            if (!parseMilliseconds(argv[++i], options.folderCheckInterval)) return false;
        } else if (argument == "--frame-time-limit-ms" && i + 1 < argc) {
            if (!parseMilliseconds(argv[++i], options.frameTimeLimit)) return false;
        } else if (options.machineFolder.empty() && !argument.empty() && argument[0] != '-') {
            options.machineFolder = argument;
        } else {
            return false;
        }
    }
    return !options.machineFolder.empty();
}

int serve(const Options& options, int readyPipe) {
    detail::InstanceLock lock(protocol::daemonLockPath(options.machineFolder));
    if (!lock.held()) {
        daemon::logLine("another daemon serves " + options.machineFolder);
        detail::reportServerReady(readyPipe);
        return options.detach ? EXIT_SUCCESS : EXIT_ALREADY_RUNNING;
    }
    detail::MachineConfig config = detail::readMachineConfig(options.machineFolder);
    daemon::DaemonControl control(options.machineFolder);
    daemon::RegistryHandler registry(options.machineFolder + "/" + REGISTRY_FILE, config.is64Bit());
    daemon::ServiceManager services(options.machineFolder, config, registry);
    daemon::ServiceHandler serviceRequests(services);
    daemon::DaemonServer server(options.machineFolder, config, options.folderCheckInterval, options.frameTimeLimit);
    server.addHandler(protocol::Facility::Daemon, control);
    server.addHandler(protocol::Facility::Registry, registry);
    server.addHandler(protocol::Facility::Services, serviceRequests);
    server.listen();
    detail::reportServerReady(readyPipe);
    services.startAutomaticServices();
    server.run();
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        const char usage[] =
            "usage: oslayerd [--detach] [--folder-check-ms N] [--frame-time-limit-ms N] MACHINE_FOLDER\n";
        (void)!::write(STDERR_FILENO, usage, sizeof usage - 1);
        return EXIT_USAGE;
    }
    options.machineFolder = detail::startServerIn(options.machineFolder);

    // The daemon's machine is the machine of the services it starts, and the one whose Windows
    // paths it maps; set before any thread runs.
    ::setenv(os::detail::MACHINE_ROOT_VARIABLE, options.machineFolder.c_str(), 1);
    int readyPipe = options.detach ? detail::detachServer(options.machineFolder + "/" + LOG_FILE) : -1;
    // Ending signals are taken by the server's loop; a client that goes away must not kill us.
    sigset_t endingSignals;
    sigemptyset(&endingSignals);
    sigaddset(&endingSignals, SIGTERM);
    sigaddset(&endingSignals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &endingSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return serve(options, readyPipe);
    } catch (const std::exception& failure) {
        daemon::logLine(std::string("cannot serve: ") + failure.what());
        return EXIT_FAILURE;
    }
}
