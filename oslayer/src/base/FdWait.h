#pragma once
// Waiting on a host descriptor with two ways out: the object's abort signal (the object was
// disconnected or closed under the waiter) and the cancel signal of one overlapped operation.
#include "foundation/UniqueFd.h"

namespace os::detail {

// A signal that, once raised, wakes every present and future waiter on it (an eventfd that is
// never drained).
class WakeSignal {
public:
    WakeSignal();
    // False when the host could not make the descriptor; the owner must not rely on it then.
    bool valid() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    void raise();

private:
    UniqueFd fd_;
};

struct StopSignals {
    int abort = -1;   // raised when the object goes away under the waiter
    int cancel = -1;  // raised when this one operation is cancelled
};

enum class WaitOutcome { Ready, Aborted, Cancelled, TimedOut };

constexpr int WAIT_WITHOUT_LIMIT = -1;

// Waits until `fd` reports one of `events` (or an error or hang-up), a stop signal is raised, or
// `milliseconds` pass. A negative `fd` waits on the stop signals and the time alone. A raised stop
// signal wins over a ready descriptor.
WaitOutcome waitForFd(int fd, short events, StopSignals stops, int milliseconds);

}  // namespace os::detail
