// Process handles: OpenProcess, GetModuleFileNameExW and IsWow64Process on the host's processes.
#include "kernel/ProcessHandles.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "base/CurrentMachine.h"
#include "base/Machine.h"
#include "base/TextDelivery.h"
#include "os/Errors.h"
#include "os/Processes.h"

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

}  // namespace

bool ProcessObject::running() const {
#ifdef SYS_pidfd_send_signal
    if (pidFd_.valid()) return ::syscall(SYS_pidfd_send_signal, pidFd_.get(), 0, nullptr, 0) == 0 || errno == EPERM;
#endif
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
    return detail::insertHandle(std::make_shared<detail::ProcessObject>(pid, std::move(pinned)));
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
