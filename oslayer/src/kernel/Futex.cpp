#include "kernel/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include "base/HostErrors.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

std::uint64_t addressOf(const FutexWord* word) { return reinterpret_cast<std::uintptr_t>(word); }

// The absolute time on the host's monotonic clock that lies as far ahead as `until` does.
timespec monotonicDeadline(std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    const auto left = std::max(nanoseconds::zero(), duration_cast<nanoseconds>(until - steady_clock::now()));
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto at = seconds(now.tv_sec) + nanoseconds(now.tv_nsec) + left;
    timespec deadline {};
    deadline.tv_sec = static_cast<time_t>(duration_cast<seconds>(at).count());
    deadline.tv_nsec = static_cast<long>((at - duration_cast<seconds>(at)).count());
    return deadline;
}

}  // namespace

void wakeFutexSleepers(const FutexWord& word, bool shared) {
    const int operation = shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE;
    ::syscall(SYS_futex, &word, operation, INT_MAX, nullptr, nullptr, 0);
}

DWORD sleepOnFutexes(const std::vector<FutexWatch>& watches,
                     std::optional<std::chrono::steady_clock::time_point> until) {
    std::optional<timespec> deadline;
    if (until) deadline = monotonicDeadline(*until);
    const timespec* limit = deadline ? &*deadline : nullptr;
    long slept = 0;
    if (watches.size() == 1) {
        // The usual sleep, on one event's word, takes the host's plain wait, which costs it less.
        const FutexWatch& watch = watches.front();
        const int operation = FUTEX_WAIT_BITSET | (watch.shared ? 0 : FUTEX_PRIVATE_FLAG);
        slept = ::syscall(SYS_futex, watch.word, operation, watch.expected, limit, nullptr, FUTEX_BITSET_MATCH_ANY);
    } else {
        // One vectorised wait, so that a change of any of the words ends it without a thread per word.
        std::vector<futex_waitv> waiters;
        waiters.reserve(watches.size());
        for (const FutexWatch& watch : watches) {
            futex_waitv waiter {};
            waiter.val = watch.expected;
            waiter.uaddr = addressOf(watch.word);
            waiter.flags = FUTEX_32 | (watch.shared ? 0 : FUTEX_PRIVATE_FLAG);
            waiters.push_back(waiter);
        }
        slept = ::syscall(SYS_futex_waitv, waiters.data(), static_cast<unsigned>(waiters.size()), 0, limit,
                          CLOCK_MONOTONIC);
    }
    if (slept >= 0) return ERROR_SUCCESS;
    // A word that changed before the sleep began, the time passing or a signal all send the caller
    // back to look.
    if (errno == EAGAIN || errno == ETIMEDOUT || errno == EINTR) return ERROR_SUCCESS;
    return win32ErrorFromErrno(errno);
}

}  // namespace os::detail
