// Anonymous pipes: CreatePipe and the operations on its two ends.
#include "pipes/AnonymousPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/HostErrors.h"
#include "base/Win32Result.h"
#include "foundation/WriteAll.h"
#include "os/Errors.h"
#include "os/Pipes.h"
#include "os/Security.h"

namespace os {

namespace detail {

namespace {

// Writing to a pipe whose readers have gone raises SIGPIPE, which would end the process; Windows
// reports the write's failure instead. The signal is blocked for the calling thread during the write,
// and one it raised is taken before the thread's mask comes back.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
    }
    ~SigpipeBlocked() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const struct timespec now {};
            sigtimedwait(&pipeSignal_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t pipeSignal_;
    sigset_t previous_;
    bool wasPending_ = false;
};

// The bytes waiting in the pipe.
DWORD waitingBytes(int fd, DWORD& waiting) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0) return win32ErrorFromErrno(errno);
    waiting = static_cast<DWORD>(std::max(count, 0));
    return ERROR_SUCCESS;
}

// Copies up to `size` waiting bytes without taking them: the host duplicates them into a pipe of
// the call's own (tee), from which they are read.
DWORD copyWaiting(int fd, void* buffer, DWORD size, DWORD& copied) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return win32ErrorFromErrno(errno);
    UniqueFd from(ends[0]);
    UniqueFd into(ends[1]);
    const ssize_t duplicated = ::tee(fd, into.get(), size, SPLICE_F_NONBLOCK);
    if (duplicated < 0) return errno == EAGAIN ? ERROR_SUCCESS : win32ErrorFromErrno(errno);
    const ssize_t got = ::read(from.get(), buffer, static_cast<std::size_t>(duplicated));
    if (got < 0) return win32ErrorFromErrno(errno);
    copied = static_cast<DWORD>(got);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD AnonymousPipeEnd::read(void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) {
    if (overlapped != nullptr) return ERROR_INVALID_PARAMETER;
    if (!readEnd_) return ERROR_ACCESS_DENIED;
    if (size == 0) return ERROR_SUCCESS;
    ssize_t got;
    do {
        got = ::read(fd_.get(), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return win32ErrorFromErrno(errno);
    if (got == 0) return ERROR_BROKEN_PIPE;
    done = static_cast<DWORD>(got);
    return ERROR_SUCCESS;
}

DWORD AnonymousPipeEnd::write(const void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) {
    if (overlapped != nullptr) return ERROR_INVALID_PARAMETER;
    if (readEnd_) return ERROR_ACCESS_DENIED;
    std::size_t written = 0;
    int error;
    {
        SigpipeBlocked quiet;
        error = writeAll(fd_.get(), buffer, size, written);
    }
    done = static_cast<DWORD>(written);
    if (error == EPIPE) return ERROR_NO_DATA;
    return error == 0 ? ERROR_SUCCESS : win32ErrorFromErrno(error);
}

DWORD AnonymousPipeEnd::flush() { return readEnd_ ? ERROR_ACCESS_DENIED : ERROR_SUCCESS; }

DWORD AnonymousPipeEnd::peek(void* buffer, DWORD size, DWORD& copied, DWORD& total) const {
    if (!readEnd_) return ERROR_ACCESS_DENIED;
    copied = 0;
    if (DWORD failed = waitingBytes(fd_.get(), total)) return failed;
    if (total > 0) return buffer == nullptr || size == 0 ? ERROR_SUCCESS : copyWaiting(fd_.get(), buffer, size, copied);
    // Nothing waits: the pipe is broken when no write end is left anywhere.
    struct pollfd state {
        fd_.get(), POLLIN, 0
    };
    if (::poll(&state, 1, 0) < 0) return win32ErrorFromErrno(errno);
    if ((state.revents & POLLHUP) == 0) return ERROR_SUCCESS;
    // The last writer may have written before it went.
    if (DWORD failed = waitingBytes(fd_.get(), total)) return failed;
    if (total > 0) return buffer == nullptr || size == 0 ? ERROR_SUCCESS : copyWaiting(fd_.get(), buffer, size, copied);
    return ERROR_BROKEN_PIPE;
}

}  // namespace detail

BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* attributes, DWORD size) {
    if (readEnd == nullptr || writeEnd == nullptr ||
        (attributes != nullptr && attributes->nLength != sizeof(SECURITY_ATTRIBUTES)))
        return detail::reportResult(ERROR_INVALID_PARAMETER);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return detail::reportResult(detail::win32ErrorFromErrno(errno));
    detail::UniqueFd readFd(ends[0]);
    detail::UniqueFd writeFd(ends[1]);
    // The size is advice; the host rounds it up to a page and may refuse it.
    if (size > 0) (void)::fcntl(writeFd.get(), F_SETPIPE_SZ, static_cast<int>(size));
    const bool inheritable = attributes != nullptr && attributes->bInheritHandle;
    *readEnd = detail::insertHandle(std::make_shared<detail::AnonymousPipeEnd>(std::move(readFd), true), inheritable);
    *writeEnd = detail::insertHandle(std::make_shared<detail::AnonymousPipeEnd>(std::move(writeFd), false), inheritable);
    return TRUE;
}

}  // namespace os
