#pragma once
// One thread's message queue: its posted messages, its quit request and the timers of its windows,
// taken in Windows' order (posted messages, then WM_QUIT, then one WM_TIMER of a due timer). Any
// thread posts and sets timers; only the owner takes. The queue also knows which windows are still
// alive on it, so a message or timer for a window gone is refused under the same lock that drops
// the window's messages.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include "foundation/UniqueFd.h"
#include "os/PlainMutex.h"
#include "os/Windows.h"

namespace os::detail {

// Which messages a GetMessageW or PeekMessageW call asks for.
struct MessageFilter {
    HWND window;  // null: every message; THREAD_MESSAGES_ONLY: messages without a window
    UINT first;   // first and last both 0: every message
    UINT last;

    bool passes(HWND target, UINT message) const;
};

inline HWND const THREAD_MESSAGES_ONLY = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD threadId);

    DWORD threadId() const { return threadId_; }

    // The thread's one wake: posts, timers and the manual clock signal it; the owner's wait
    // watches it (MessageWait).
    int wakeDescriptor() const { return wake_.get(); }
    void wake();
    void clearWake();

    void addWindow(HWND window);
    // Forgets the window: its posted messages and timers go, and nothing more is queued for it.
    void removeWindow(HWND window);

    // False when `message.hwnd` is a window no longer alive on this queue.
    bool post(const MSG& message);
    void postQuit(int exitCode);

    // False when the window is not alive on this queue.
    bool setTimer(HWND window, UINT_PTR id, std::int64_t period, std::int64_t now);
    // False when the window has no such timer.
    bool killTimer(HWND window, UINT_PTR id);

    // The next message that passes `filter` at time `now`; with `remove` it leaves the queue (a
    // timer's period then starts again).
    bool next(MSG& message, const MessageFilter& filter, bool remove, std::int64_t now);
    // When the first timer that passes `filter` comes due.
    std::optional<std::int64_t> nextTimerDue(const MessageFilter& filter);

private:
    struct Timer {
        HWND window;
        UINT_PTR id;
        std::int64_t period;
        std::int64_t due;
    };

    bool takePosted(MSG& message, const MessageFilter& filter, bool remove) REQUIRES(lock_);
    bool takeTimer(MSG& message, const MessageFilter& filter, bool remove, std::int64_t now) REQUIRES(lock_);

    const DWORD threadId_;
    UniqueFd wake_;
    PlainMutex lock_;
    std::set<HWND> windows_ GUARDED_BY(lock_);
    std::deque<MSG> posted_ GUARDED_BY(lock_);
    bool quitPosted_ GUARDED_BY(lock_) = false;
    int quitCode_ GUARDED_BY(lock_) = 0;
    // In the order they were set, so timers due at once come in that order.
    std::vector<Timer> timers_ GUARDED_BY(lock_);
};

}  // namespace os::detail
