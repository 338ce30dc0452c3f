/*
 * currentMachine answers from a cache keyed by the identity of machine.conf: each call stats the
 * file, and only a different device, inode, modification time or size reads it again. A failed
 * read is cached as no machine as well, so a broken file is not read again until it changes.
 * currentMachineOrError adds ERROR_PATH_NOT_FOUND to an empty answer.
 */
#include "base/CurrentMachine.h"

#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "base/Machine.h"
#include "base/NoMachineNotice.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"

namespace os::detail {

namespace {

// What identifies one version of a machine.conf: writers replace the file whole, so a new
// version is a new file.
struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    off_t size = 0;

    // Path, inode and size are all compared, so a file replaced within one timestamp tick is still
    // noticed as new.
    bool operator==(const FileIdentity& other) const {
        return path == other.path && device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               size == other.size;
    }
};

struct Held {
    PlainMutex lock;
    std::optional<FileIdentity> identity GUARDED_BY(lock);
    std::optional<CurrentMachine> machine GUARDED_BY(lock);
};

Held& held() {
    static Held* instance = new Held;  // outlives statics that may still ask at exit
    return *instance;
}

}  // namespace

std::optional<CurrentMachine> currentMachine() {
    std::optional<std::string> root = machineRootIfSet();
    if (!root) return std::nullopt;
    FileIdentity identity;
    identity.path = joinHost(*root, MACHINE_CONFIG_FILE);
    struct stat info;
    // Neither the cache nor its identity changes on this path; the second stat only chooses which
    // reason the notice gives.
    if (::stat(identity.path.c_str(), &info) != 0) {
        noticeNoMachineAt(*root, ::stat(root->c_str(), &info) == 0 ? "it holds no " + std::string(MACHINE_CONFIG_FILE)
                                                                    : "there is no such folder");
        return std::nullopt;
    }
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.modified = info.st_mtim;
    identity.size = info.st_size;

    Held& state = held();
    PlainLock guard(state.lock);
    // A match also returns a cached empty answer, so a machine.conf that failed to read is not
    // reported again until it changes.
    if (state.identity && *state.identity == identity) return state.machine;
    try {
        MachineConfig config = readMachineConfig(*root);
        state.machine = CurrentMachine{config, machineFolders(config)};
    } catch (const std::runtime_error& error) {
        noticeNoMachineAt(*root, error.what());
        state.machine.reset();
    }
    // Recorded after success and failure alike, so either outcome is reused for this version of
    // the file.
    state.identity = identity;
    return state.machine;
}

std::optional<CurrentMachine> currentMachineOrError() {
    std::optional<CurrentMachine> machine = currentMachine();
    if (!machine) SetLastError(ERROR_PATH_NOT_FOUND);
    return machine;
}

}  // namespace os::detail
