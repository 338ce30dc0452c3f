/*
 * Starts service processes and watches each one on its own thread until it ends. launch records a
 * Watch under the lock, then blocks until that thread reports the new pid, or the Win32 error of
 * the failed start, through a promise. The thread then waits for the process to end and clears
 * running before reaping, so that kill and endAll never signal a freed pid. It then calls the end
 * handler and marks the watch finished. The next launch joins and drops finished watches, and
 * endAll kills every running process and joins all threads.
 */
#include "ServiceLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/HostErrors.h"
#include "foundation/UniqueFd.h"
#include "os/Errors.h"
#include "os/Threads.h"

namespace os::daemon {

namespace {

constexpr int EXIT_EXEC_FAILED = 127;

// Maps the errno of pipe2, fork or execve to the Win32 status that launch returns.
DWORD startError(int error) {
    switch (error) {
        case EACCES:
            return ERROR_ACCESS_DENIED;
        case ENOEXEC:
            return ERROR_BAD_EXE_FORMAT;
        default:
            return detail::win32ErrorFromErrno(error);
    }
}

// The pointers aim into `texts`, which must outlive them and must not be resized; the final null
// ends the list for execve.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the new process, between fork and exec: only async-signal-safe calls. On failure the errno
// goes to the launcher through `errorPipe`, which closes on a successful exec.
[[noreturn]] void becomeService(const char* program, char* const* argv, char* const* envp, const char* directory,
                                int errorPipe, pid_t daemon) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // This check comes after the death signal is set. Had the daemon ended before prctl, no signal
    // would arrive, but the parent would already be a different process.
    if (::getppid() != daemon) ::_exit(EXIT_EXEC_FAILED);
    ::setsid();
    // The daemon blocks its ending signals and ignores SIGPIPE; a service starts with neither.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        if (nothing != STDIN_FILENO) ::close(nothing);
    }
    (void)!::chdir(directory);
    // Closes every descriptor above stderr except the pipe, in two ranges around it. With
    // errorPipe 7, that is 3 to 6 and 8 upward.
    if (errorPipe > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(errorPipe - 1), 0);
    ::close_range(static_cast<unsigned>(errorPipe + 1), ~0u, 0);
    ::execve(program, argv, envp);
    int error = errno;
    (void)!::write(errorPipe, &error, sizeof error);
    ::_exit(EXIT_EXEC_FAILED);
}

// Reaps the process; its pid is free for reuse afterwards.
void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits until the process has ended, leaving it unreaped.
void waitForEnd(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace

ServiceLauncher::~ServiceLauncher() { endAll(); }

pid_t ServiceLauncher::launch(const LaunchPlan& plan, DWORD& error) {
    // launch waits on the future outside the lock because the watch thread takes lock_ before it
    // reports success.
    std::promise<Started> started;
    std::future<Started> result = started.get_future();
    {
        PlainLock guard(lock_);
        if (ending_) {
            error = ERROR_SHUTDOWN_IN_PROGRESS;
            return 0;
        }
        reapFinished();
        Watch& watch = watches_.emplace_back();
        // The watch reference stays valid because list elements do not move when others are added
        // or erased.
        watch.thread = startThread("service-watch", [this, &watch, plan, started = std::move(started)]() mutable {
            this->watch(watch, plan, std::move(started));
        });
    }
    Started outcome = result.get();
    error = outcome.second;
    return outcome.first;
}

void ServiceLauncher::watch(Watch& watch, const LaunchPlan& plan, std::promise<Started> started) {
    auto finish = [this, &watch] {
        PlainLock guard(lock_);
        watch.finished = true;
    };
    std::vector<std::string> arguments = plan.arguments;
    std::vector<std::string> environment = plan.environment;
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    int errorPipe[2];
    // O_CLOEXEC lets a successful execve close the write end, so the read below ends with no
    // bytes.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        started.set_value({0, startError(errno)});
        finish();
        return;
    }
    const pid_t daemon = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        becomeService(plan.program.c_str(), argv.data(), envp.data(), plan.workingDirectory.c_str(), errorPipe[1],
                      daemon);
    int forkError = errno;
    ::close(errorPipe[1]);
    detail::UniqueFd errors(errorPipe[0]);
    if (child < 0) {
        started.set_value({0, startError(forkError)});
        finish();
        return;
    }
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(errors.get(), &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    // A whole errno means the exec failed and the child has exited, so it is reaped at once.
    if (got == static_cast<ssize_t>(sizeof execError)) {
        reap(child);
        started.set_value({0, startError(execError)});
        finish();
        return;
    }
    {
        PlainLock guard(lock_);
        watch.pid = child;
        watch.running = true;
        // endAll came while the process was being started.
        if (ending_) ::kill(child, SIGKILL);
    }
    started.set_value({child, ERROR_SUCCESS});
    // The process stays unreaped here, with its pid still held, until running is cleared under the
    // lock.
    waitForEnd(child);
    {
        // No signal may reach the pid once it is free for reuse.
        PlainLock guard(lock_);
        watch.running = false;
    }
    reap(child);
    onEnd_(child);
    finish();
}

void ServiceLauncher::kill(pid_t pid) {
    PlainLock guard(lock_);
    for (Watch& watch : watches_)
        if (watch.pid == pid && watch.running) ::kill(pid, SIGKILL);
}

void ServiceLauncher::endAll() {
    std::list<Watch> all;
    {
        PlainLock guard(lock_);
        ending_ = true;
        for (Watch& watch : watches_)
            if (watch.running) ::kill(watch.pid, SIGKILL);
        // The watches are moved out so that the joins below run without the lock, which each
        // thread needs in order to finish.
        all.splice(all.end(), watches_);
    }
    // The threads end once their processes have, after their end handlers.
    for (Watch& watch : all)
        if (watch.thread.joinable()) watch.thread.join();
}

// Runs under lock_ from launch. A finished thread set that flag under the lock and has already
// released it, so the join does not wait on the lock.
void ServiceLauncher::reapFinished() {
    for (auto it = watches_.begin(); it != watches_.end();) {
        auto next = std::next(it);
        if (it->finished) {
            if (it->thread.joinable()) it->thread.join();
            watches_.erase(it);
        }
        it = next;
    }
}

}  // namespace os::daemon
