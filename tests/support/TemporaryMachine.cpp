/*
 * Creates a unique host folder with mkdtemp, gives it a drive_c folder and points OSLAYER_ROOT at
 * it. It remembers the previous value and the working directory. The destructor stops session
 * desktops, restores both and only then deletes the folder.
 */
#include "support/TemporaryMachine.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "machine-core/ServerProcess.h"
#include "support/TimeFactor.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {
constexpr const char* ROOT_VARIABLE = "OSLAYER_ROOT";
const std::chrono::milliseconds DESKTOP_END_TIMEOUT = scaledDeadline(std::chrono::seconds(10));
}

TemporaryMachine::TemporaryMachine() {
    std::string pattern = (fs::temp_directory_path() / "kwz-machine-XXXXXX").string();
    // mkdtemp rewrites the template in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's data.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary machine folder");
    root_ = name.data();
    createFolder("drive_c");
    // The value getenv returns is copied now, because the setenv below may invalidate it.
    if (const char* previous = std::getenv(ROOT_VARIABLE)) {
        hadPreviousRoot_ = true;
        previousRoot_ = previous;
    }
    previousDirectory_ = fs::current_path().string();
    setenv(ROOT_VARIABLE, root_.c_str(), 1);
}

TemporaryMachine::~TemporaryMachine() {
    stopDesktops();
    std::error_code ignored;
    // The working directory is restored before the folder is removed, in case the test entered the
    // machine folder. Errors are ignored so the destructor never throws.
    fs::current_path(previousDirectory_, ignored);
    if (hadPreviousRoot_)
        setenv(ROOT_VARIABLE, previousRoot_.c_str(), 1);
    else
        unsetenv(ROOT_VARIABLE);
    fs::remove_all(root_, ignored);
}

std::string TemporaryMachine::hostPath(const std::string& relative) const { return root_ + "/" + relative; }

void TemporaryMachine::createFolder(const std::string& relative) const { fs::create_directories(hostPath(relative)); }

void TemporaryMachine::createFile(const std::string& relative, const std::string& contents) const {
    fs::path path(hostPath(relative));
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

void TemporaryMachine::stopDesktops() const {
    std::error_code ignored;
    // With the error_code overload, a missing "sessions" folder gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& session : fs::directory_iterator(hostPath("sessions"), ignored)) {
        std::optional<pid_t> pid = os::detail::lockHolder(session.path().string() + "/desktop.lock");
        // A session whose desktop.lock has no holder has no desktop running and is skipped.
        if (!pid) continue;
        ::kill(*pid, SIGTERM);
        // Each desktop gets DESKTOP_END_TIMEOUT after SIGTERM, then SIGKILL and one more wait of
        // the same length.
        if (!os::detail::waitForProcessEnd(*pid, DESKTOP_END_TIMEOUT)) {
            ::kill(*pid, SIGKILL);
            os::detail::waitForProcessEnd(*pid, DESKTOP_END_TIMEOUT);
        }
    }
}

void TemporaryMachine::letOtherAccountsEnter() const {
    // The permissions become rwxr-xr-x, replacing the owner-only mode mkdtemp gives, so other
    // accounts can look up paths below the folder.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace testsupport
