// oslayer-desktop: the desktop of one session of a machine. Usage:
//   oslayer-desktop [--detach] [--folder-check-ms N] --session N MACHINE_FOLDER
// It serves the session's folder <machine>/sessions/<n>/, which the process that starts it has
// made. It runs as the session's account (the folder's owner): started by the system account for a
// session of another account, it becomes that account before it does anything else. With --detach
// it leaves its caller: the first process returns once the desktop serves (exit 0) or could not
// (exit 1), and the desktop goes on with its lines going to the session's desktop.log. A desktop
// that finds another one serving the session ends at once: exit 3 in the foreground, 0 (the session
// is served) detached. It ends on SIGTERM or SIGINT, and when its session's folder is removed.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "DesktopLog.h"
#include "DesktopSources.h"
#include "SessionDesktop.h"
#include "base/Machine.h"
#include "machine-core/InstanceLock.h"
#include "machine-core/MachineConfig.h"
#include "machine-core/ServerDetach.h"
#include "protocol/DesktopRequests.h"
#include "web/BrowserView.h"

namespace {

using namespace os;
using desktop::logLine;

constexpr int EXIT_ALREADY_RUNNING = 3;
constexpr int EXIT_USAGE = 2;
constexpr std::chrono::milliseconds DEFAULT_FOLDER_CHECK_INTERVAL{1000};

struct Options {
    bool detach = false;
    std::chrono::milliseconds folderCheckInterval = DEFAULT_FOLDER_CHECK_INTERVAL;
    bool haveSession = false;
    std::uint32_t session = 0;
    std::string machineFolder;
};

bool parseNumber(const char* text, unsigned long limit, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0' && errno == 0 && value <= limit;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        unsigned long number = 0;
        if (argument == "--detach") {
            options.detach = true;
        } else if (argument == "--folder-check-ms" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 3600000, number) || number == 0) return false;
            options.folderCheckInterval = std::chrono::milliseconds(number);
        } else if (argument == "--session" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 0xFFFFFFFFul, number)) return false;
            options.session = static_cast<std::uint32_t>(number);
            options.haveSession = true;
        } else if (options.machineFolder.empty() && !argument.empty() && argument[0] != '-') {
            options.machineFolder = argument;
        } else {
            return false;
        }
    }
    return options.haveSession && !options.machineFolder.empty();
}

// Becomes the session's account when started by the system account for another account's session:
// the desktop of a user's session never runs as root.
void becomeSessionAccount(const struct stat& folder) {
    if (::geteuid() != 0 || folder.st_uid == 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(folder.st_gid, folder.st_gid, folder.st_gid) != 0 ||
        ::setresuid(folder.st_uid, folder.st_uid, folder.st_uid) != 0) {
        logLine("cannot become the session's account " + std::to_string(folder.st_uid));
        std::exit(EXIT_FAILURE);
    }
}

// A session's programs usually get a soft limit of 1,024 descriptors; the desktop serves them all
// and the browsers besides, so it takes what the hard limit allows.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) logLine(std::string("cannot raise the open-file limit: ") + std::strerror(errno));
}

// Ends the desktop when the session's folder is gone (its machine was removed).
void watchFolder(boost::asio::steady_timer& timer, const std::string& folder, std::chrono::milliseconds interval,
                 const std::function<void()>& end) {
    timer.expires_after(interval);
    timer.async_wait([&timer, folder, interval, end](boost::system::error_code error) {
        if (error) return;
        std::error_code ignored;
        if (!std::filesystem::exists(folder, ignored)) {
            logLine("the session's folder is gone; ending");
            end();
            return;
        }
        watchFolder(timer, folder, interval, end);
    });
}

int serve(const Options& options, const std::string& folder, uid_t account, int readyPipe) {
    detail::InstanceLock lock(protocol::desktopLockPath(folder));
    if (!lock.held()) {
        logLine("another desktop serves " + folder);
        detail::reportServerReady(readyPipe);
        return options.detach ? EXIT_SUCCESS : EXIT_ALREADY_RUNNING;
    }
    detail::MachineConfig config = detail::readMachineConfig(options.machineFolder);
    boost::asio::io_context io;
    desktop::SessionDesktop desktop(io, options.session, folder, account, static_cast<std::int32_t>(config.screenWidth),
                                    static_cast<std::int32_t>(config.screenHeight), options.machineFolder);
    desktop.server.listen(protocol::desktopSocketPath(folder));
    // The session seen in a browser. The programs need their desktop more than a person needs
    // to see it: a view that cannot listen leaves the desktop serving without it.
    desktop::DesktopSources sources(options.machineFolder, desktop.shell);
    std::unique_ptr<desktop::web::BrowserView> view;
    try {
        view = std::make_unique<desktop::web::BrowserView>(io, desktop.state, sources, folder, logLine);
    } catch (const std::exception& failure) {
        logLine(std::string("no view for browsers: ") + failure.what());
    }
    // The browsers are told that the session's desktop ended before it does: their pages say so,
    // rather than wait for a connection that will not come back.
    bool ending = false;
    auto end = [&io, &view, &ending] {
        if (ending) return;
        ending = true;
        if (view)
            view->end([&io] { io.stop(); });
        else
            io.stop();
    };
    boost::asio::signal_set endingSignals(io, SIGTERM, SIGINT);
    endingSignals.async_wait([&end](boost::system::error_code error, int) {
        if (!error) end();
    });
    boost::asio::steady_timer folderCheck(io);
    watchFolder(folderCheck, folder, options.folderCheckInterval, end);
    logLine("serving session " + std::to_string(options.session) + " as account " + std::to_string(account));
    detail::reportServerReady(readyPipe);
    io.run();
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        const char usage[] =
            "usage: oslayer-desktop [--detach] [--folder-check-ms N] --session N MACHINE_FOLDER\n";
        (void)!::write(STDERR_FILENO, usage, sizeof usage - 1);
        return EXIT_USAGE;
    }
    options.machineFolder = detail::startServerIn(options.machineFolder);
    const std::string folder = protocol::sessionFolder(options.machineFolder, options.session);
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)) {
        logLine("no session folder " + folder);
        return EXIT_FAILURE;
    }
    becomeSessionAccount(folderStatus);
    ::setenv(detail::MACHINE_ROOT_VARIABLE, options.machineFolder.c_str(), 1);
    int readyPipe =
        options.detach ? detail::detachServer(folder + "/" + protocol::DESKTOP_LOG_FILE) : -1;
    ::signal(SIGPIPE, SIG_IGN);
    raiseOpenFileLimit();
    try {
        return serve(options, folder, folderStatus.st_uid, readyPipe);
    } catch (const std::exception& failure) {
        logLine(std::string("cannot serve: ") + failure.what());
        return EXIT_FAILURE;
    }
}
