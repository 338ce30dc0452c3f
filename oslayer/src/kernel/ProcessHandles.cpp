// Process handles: OpenProcess, GetModuleFileNameExW and IsWow64Process on the host's processes;
// the processes this process started, watched until they end; their exit codes and ends.
#include "kernel/ProcessHandles.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "base/CurrentMachine.h"
#include "base/Machine.h"
#include "base/StartedProcesses.h"
#include "base/TextDelivery.h"
#include "base/Win32Result.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Threads.h"

namespace os {

namespace detail {

namespace {

constexpr DWORD QUERY_RIGHTS = PROCESS_VM_READ | PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;
constexpr uid_t SYSTEM_ACCOUNT = 0;

std::string procPath(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The host path of the process's program; empty when it has none (a kernel thread, an ended
// process) or may not be read.
std::string programOf(pid_t pid) {
    char target[PATH_MAX];
    ssize_t length = ::readlink(procPath(pid, "exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::string();
    return std::string(target, static_cast<std::size_t>(length));
}

UniqueFd pinProcess(pid_t pid) {
#ifdef SYS_pidfd_open
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

// A started process's first thread: the host ends a process's first thread with the process.
class FirstThreadObject : public Waitable {
public:
    explicit FirstThreadObject(std::shared_ptr<ProcessObject> process) : process_(std::move(process)) {}
    bool isSignaled(DWORD thread) const override REQUIRES(waitLock()) { return process_->isSignaled(thread); }
    bool acquire(DWORD) override REQUIRES(waitLock()) { return false; }

private:
    std::shared_ptr<ProcessObject> process_;
};

bool sendSignal(int pidFd, pid_t pid, int signal) {
#ifdef SYS_pidfd_send_signal
    if (pidFd >= 0) return ::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0) == 0;
#endif
    return ::kill(pid, signal) == 0;
}

// Waits for the child's end and reaps it.
int reapedStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The exit code Windows would report: the code the process exited with, or for one a host signal
// ended, the code TerminateProcess gave, else 128 + the signal (as a shell reports it).
DWORD exitCodeOf(int status, const std::optional<DWORD>& terminationCode) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && terminationCode) return *terminationCode;
    return WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status)) : STILL_ACTIVE;
}

}  // namespace

bool ProcessObject::isSignaled(DWORD) const { return started_ ? ended_ : !running(); }

DWORD ProcessObject::terminate(DWORD exitCode) {
    PlainLock guard(waitLock());
    if (!started_) return ERROR_INVALID_PARAMETER;
    // A reaped child's id may be another process's already: it is never signalled after its end.
    if (ended_) return ERROR_ACCESS_DENIED;
    if (!terminationCode_) terminationCode_ = exitCode;
    return sendSignal(pidFd_.get(), pid_, SIGKILL) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

void ProcessObject::ended(int status) {
    PlainLock guard(waitLock());
    exitCode_ = exitCodeOf(status, terminationCode_);
    ended_ = true;
    notifyWaiters();
}

HANDLE adoptStartedProcess(pid_t pid, HANDLE& firstThread) {
    auto process = std::make_shared<ProcessObject>(pid, pinProcess(pid), true);
    try {
        // Detached: a child may outlive every handle to it and the program's own threads. The watch
        // keeps the process's object alive and touches only it and the wait lock, which live to the
        // end of the program; it ends with the child, or with the program.
        startThread("child-watch", [process] { process->ended(reapedStatus(process->pid())); }).detach();
    } catch (const std::system_error&) {
        ::kill(pid, SIGKILL);
        reapedStatus(pid);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    firstThread = insertHandle(std::make_shared<FirstThreadObject>(process));
    return insertHandle(std::move(process));
}

bool ProcessObject::running() const {
    // A process that has ended is signalled at once, as on Windows, even while it waits as a zombie
    // for a parent that reaps it late (or never): its descriptor becomes readable when it exits.
    if (pidFd_) {
        pollfd ended{pidFd_.get(), POLLIN, 0};
        return !(::poll(&ended, 1, 0) > 0 && (ended.revents & POLLIN) != 0);
    }
    return processExists(pid_);
}

pid_t processIdOfHandle(HANDLE process) {
    if (process == GetCurrentProcess()) return ::getpid();
    std::shared_ptr<ProcessObject> object = findHandleAs<ProcessObject>(process);
    return object ? object->pid() : 0;
}

bool processOfHandleRuns(HANDLE process) {
    if (process == GetCurrentProcess()) return true;
    std::shared_ptr<ProcessObject> object = findHandleAs<ProcessObject>(process);
    return object && object->running();
}

}  // namespace detail

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
    const auto pid = static_cast<pid_t>(processId);
    if (desiredAccess == 0 || (desiredAccess & ~detail::QUERY_RIGHTS) != 0 || pid <= 0 ||
        !detail::processExists(pid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat info;
    const uid_t caller = ::getuid();
    if (::stat(detail::procPath(pid, "").c_str(), &info) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);  // it ended meanwhile
        return nullptr;
    }
    if ((caller != detail::SYSTEM_ACCOUNT && info.st_uid != caller) || detail::programOf(pid).empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    detail::UniqueFd pinned = detail::pinProcess(pid);
    return detail::insertHandle(std::make_shared<detail::ProcessObject>(pid, std::move(pinned), false));
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) {
    if (module != nullptr || fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const pid_t pid = detail::processIdOfHandle(process);
    if (pid == 0) return 0;
    const std::string program = detail::programOf(pid);
    // Read, then make sure the process read is still the one the handle names.
    if (program.empty() || !detail::processOfHandleRuns(process)) {
        SetLastError(ERROR_PARTIAL_COPY);
        return 0;
    }
    return detail::deliverCutText(detail::windowsPathFromHost(program), fileName, size);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto object = detail::findHandleAs<detail::ProcessObject>(process);
    if (!object) return FALSE;
    if (exitCode == nullptr || !object->started()) return detail::reportResult(ERROR_INVALID_PARAMETER);
    PlainLock guard(detail::waitLock());
    *exitCode = object->exitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto object = detail::findHandleAs<detail::ProcessObject>(process);
    if (!object) return FALSE;
    return detail::reportResult(object->terminate(exitCode));
}

DWORD GetProcessId(HANDLE process) { return static_cast<DWORD>(detail::processIdOfHandle(process)); }

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    if (wow64 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (detail::processIdOfHandle(process) == 0) return FALSE;
    std::optional<detail::CurrentMachine> machine = detail::currentMachineOrError();
    if (!machine) return FALSE;
    *wow64 = machine->config.is64Bit() ? TRUE : FALSE;
    return TRUE;
}

}  // namespace os
