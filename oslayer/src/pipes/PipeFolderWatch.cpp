#include "pipes/PipeFolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/FdWait.h"
#include "foundation/UniqueFd.h"

namespace os::detail {

namespace {

// What a server does to the folder when its instance starts or stops listening, or when it ends.
// Clients' own opens and closes of lock files for reading are left out: they would wake every
// waiter for nothing.
constexpr std::uint32_t SERVER_CHANGES = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE;

// Large enough for many events at once; their names are pipe file names, which are short.
constexpr std::size_t EVENT_BUFFER_BYTES = 4096;

// A thread's watch. A thread that waits on the pipes of another machine adds that folder; changes of
// the earlier one then wake it for nothing, which costs only a look.
thread_local UniqueFd threadWatch{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};

void takeEvents(int fd) {
    alignas(inotify_event) char events[EVENT_BUFFER_BYTES];
    while (::read(fd, events, sizeof events) > 0) {
    }
}

}  // namespace

PipeFolderWatch::PipeFolderWatch(const PipeFolder& folder) : fd_(-1) {
    if (!threadWatch) return;
    // Added every time: the folder watched before may have gone, and a new one may have its number.
    // Adding a folder already watched costs little.
    const std::string path = "/proc/self/fd/" + std::to_string(folder.fd());
    if (::inotify_add_watch(threadWatch.get(), path.c_str(), SERVER_CHANGES) < 0) return;
    // What changed before this wait began says nothing about it.
    takeEvents(threadWatch.get());
    fd_ = threadWatch.get();
}

void PipeFolderWatch::sleep(int milliseconds) {
    if (waitForFd(fd_, POLLIN, StopSignals{}, milliseconds) == WaitOutcome::Ready) takeEvents(fd_);
}

}  // namespace os::detail
