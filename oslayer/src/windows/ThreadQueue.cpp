/*
 * Holds one thread's message queue: posted messages, a quit flag, timers and the set of windows it
 * owns, all behind lock_, plus an eventfd that other threads write to wake the owner. post,
 * postQuit and setTimer change the state under the lock and then wake the owner. next, used by
 * GetMessageW and PeekMessageW, returns the first posted message the filter passes, then a pending
 * quit, then the earliest due timer. removeWindow drops a window's posted messages and timers
 * along with the window.
 */
#include "windows/ThreadQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "os/System.h"
#include "windows/Screen.h"

namespace os::detail {

bool MessageFilter::passes(HWND target, UINT message) const {
    // WM_QUIT is never filtered away, whatever the caller asks for.
    if (message == WM_QUIT) return true;
    // THREAD_MESSAGES_ONLY passes only messages that have no window.
    if (window == THREAD_MESSAGES_ONLY && target != nullptr) return false;
    if (window != nullptr && window != THREAD_MESSAGES_ONLY && target != window) return false;
    // A range of 0 to 0 means no range filter at all.
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

ThreadQueue::ThreadQueue(DWORD threadId) : threadId_(threadId), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Construction throws with errno if the eventfd wrapper reports no descriptor.
    if (!wake_) throw std::system_error(errno, std::generic_category(), "eventfd for a message queue");
}

void ThreadQueue::wake() {
    const std::uint64_t one = 1;
    // A full counter already wakes the owner, so a failed write loses nothing.
    [[maybe_unused]] ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

// Reading an eventfd resets its counter to zero. Because the descriptor is nonblocking, a read
// with nothing pending fails at once instead of blocking.
void ThreadQueue::clearWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t read = ::read(wake_.get(), &count, sizeof count);
}

void ThreadQueue::addWindow(HWND window) {
    PlainLock guard(lock_);
    windows_.insert(window);
}

void ThreadQueue::removeWindow(HWND window) {
    PlainLock guard(lock_);
    windows_.erase(window);
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(), [window](const MSG& m) { return m.hwnd == window; }),
                  posted_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [window](const Timer& t) { return t.window == window; }),
                  timers_.end());
}

bool ThreadQueue::post(const MSG& message) {
    {
        PlainLock guard(lock_);
        // Messages for windows this queue does not hold are refused, so a window removed here
        // receives no further posts.
        if (message.hwnd != nullptr && windows_.count(message.hwnd) == 0) return false;
        posted_.push_back(message);
    }
    wake();
    return true;
}

void ThreadQueue::postQuit(int exitCode) {
    {
        PlainLock guard(lock_);
        quitPosted_ = true;
        quitCode_ = exitCode;
    }
    wake();
}

bool ThreadQueue::setTimer(HWND window, UINT_PTR id, std::int64_t period, std::int64_t now) {
    {
        PlainLock guard(lock_);
        if (windows_.count(window) == 0) return false;
        auto same = std::find_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.window == window && t.id == id; });
        if (same != timers_.end()) timers_.erase(same);  // replaced: a WM_TIMER it had pending goes too
        // The first tick comes one period after setting: now 1000 with period 250 gives a due time
        // of 1250.
        timers_.push_back(Timer{window, id, period, now + period});
    }
    wake();  // the owner may be waiting for a later due time
    return true;
}

bool ThreadQueue::killTimer(HWND window, UINT_PTR id) {
    PlainLock guard(lock_);
    auto found =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    // Killing a timer does not wake the owner; a wait timed for it simply ends, finds nothing and
    // waits again.
    if (found == timers_.end()) return false;
    timers_.erase(found);
    return true;
}

bool ThreadQueue::next(MSG& message, const MessageFilter& filter, bool remove, std::int64_t now) {
    PlainLock guard(lock_);
    // The order is posted messages first, then a quit, then timers, so a quit is seen only after
    // the posted messages the filter passes.
    if (takePosted(message, filter, remove)) return true;
    if (quitPosted_) {
        // The exit code travels in wParam. A peek without removal leaves the flag set for the next
        // read.
        message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, GetTickCount(), cursorPosition()};
        if (remove) quitPosted_ = false;
        return true;
    }
    return takeTimer(message, filter, remove, now);
}

bool ThreadQueue::takePosted(MSG& message, const MessageFilter& filter, bool remove) {
    auto found = std::find_if(posted_.begin(), posted_.end(),
                              [&](const MSG& m) { return filter.passes(m.hwnd, m.message); });
    if (found == posted_.end()) return false;
    message = *found;
    if (remove) posted_.erase(found);
    return true;
}

bool ThreadQueue::takeTimer(MSG& message, const MessageFilter& filter, bool remove, std::int64_t now) {
    Timer* first = nullptr;
    for (Timer& timer : timers_) {
        // Timers not yet due, or rejected by the filter, are skipped. Among those that are due,
        // the earliest wins, and a tie keeps the one earlier in the list.
        if (timer.due > now || !filter.passes(timer.window, WM_TIMER)) continue;
        if (first == nullptr || timer.due < first->due) first = &timer;
    }
    if (first == nullptr) return false;
    message = MSG{first->window, WM_TIMER, first->id, 0, GetTickCount(), cursorPosition()};
    // The timer is rescheduled from now, not from its old due time, so missed periods collapse
    // into one WM_TIMER: period 100, due 1000 and read at 1350 give a next due time of 1450.
    if (remove) first->due = now + first->period;
    return true;
}

std::optional<std::int64_t> ThreadQueue::nextTimerDue(const MessageFilter& filter) {
    PlainLock guard(lock_);
    std::optional<std::int64_t> due;
    for (const Timer& timer : timers_)
        if (filter.passes(timer.window, WM_TIMER) && (!due || timer.due < *due)) due = timer.due;
    return due;
}

}  // namespace os::detail
