#include "processes/ChildSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cerrno>

#include "base/HostFiles.h"
#include "foundation/UniqueFd.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

// posix_spawn's file actions and attributes, released when the call is done.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

DWORD startError(int error, const std::string& program) {
    switch (error) {
        case EACCES:
            return ERROR_ACCESS_DENIED;
        case ENOEXEC:
            return ERROR_BAD_EXE_FORMAT;
        default:
            return fileErrorFromErrno(error, program);
    }
}

}  // namespace

pid_t spawnChild(const SpawnPlan& plan, DWORD& error) {
    SpawnSetup setup;
    // A standard descriptor may itself lie at 0, 1 or 2, where an earlier one is put: each is
    // copied above them first. The copies close with this call (and on exec in the child).
    std::vector<UniqueFd> copies;
    // Inherited descriptors keep their numbers: a descriptor put onto itself loses its close-on-exec.
    for (int fd : plan.inherited) posix_spawn_file_actions_adddup2(&setup.actions, fd, fd);
    if (plan.standard) {
        for (int target = 0; target < 3; ++target) {
            const int source = (*plan.standard)[static_cast<std::size_t>(target)];
            if (source < 0) {
                posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_RDWR, 0);
                continue;
            }
            UniqueFd copy(::fcntl(source, F_DUPFD_CLOEXEC, 3));
            if (!copy) {
                error = startError(errno, plan.program);
                return 0;
            }
            posix_spawn_file_actions_adddup2(&setup.actions, copy.get(), target);
            copies.push_back(std::move(copy));
        }
    }
    if (plan.directory) posix_spawn_file_actions_addchdir_np(&setup.actions, plan.directory->c_str());
    // The child starts with no signal blocked, and with SIGPIPE as a new program expects it.
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &pipeSignal);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments = plan.arguments;
    std::vector<std::string> environment = plan.environment;
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, plan.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (failed != 0) {
        error = startError(failed, plan.program);
        return 0;
    }
    error = ERROR_SUCCESS;
    return pid;
}

}  // namespace os::detail
