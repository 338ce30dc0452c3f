// Waiting for kernel objects.
#include <algorithm>
#include <optional>
#include <thread>

#include "kernel/Waitable.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Sync.h"
#include "os/System.h"

namespace os {

namespace detail {

namespace {

struct WaitState {
    PlainMutex lock;
    // Changed by every notifyWaiters; the process's waiting threads sleep on it.
    FutexWord changes{0};
    // Threads between reading `changes` and waking up again, so that a change nobody waits for
    // costs no call to the host.
    unsigned sleepers GUARDED_BY(waitLock()) = 0;
};

WaitState& waitState() {
    static WaitState* state = new WaitState;  // threads that end at exit still release their mutexes
    return *state;
}

// With the wait lock held: the result of the wait when it can be satisfied now (and the objects
// are then taken), otherwise nothing.
std::optional<DWORD> trySatisfy(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD thread)
    REQUIRES(waitLock()) {
    if (waitAll) {
        for (const auto& object : objects)
            if (!object->isSignaled(thread)) return std::nullopt;
        std::optional<DWORD> abandoned;
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->acquire(thread) && !abandoned) abandoned = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        return abandoned.value_or(WAIT_OBJECT_0);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->isSignaled(thread))
            return (objects[i]->acquire(thread) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    }
    return std::nullopt;
}

// What a wait sleeps on: the shared word of each named object that offers one, each word once (the
// handles of one name share one object), and, when some object offers none, the process's changes,
// first. Such an object is one of the process, or a named mutex: the process's own changes to it
// reach the wait through notifyWaiters, and other processes' only by looking again (`polled`).
struct SleepWatches {
    std::vector<FutexWatch> watches;
    bool processChanges = false;
    bool polled = false;
};

SleepWatches watchesFor(const std::vector<std::shared_ptr<Waitable>>& objects) {
    SleepWatches sleep;
    std::vector<FutexWatch> shared;
    for (const auto& object : objects) {
        const FutexWord* word = object->sharedWakeWord();
        if (word == nullptr) {
            sleep.processChanges = true;
            sleep.polled = sleep.polled || object->changesOutsideProcess();
            continue;
        }
        auto same = [word](const FutexWatch& watch) { return watch.word == word; };
        if (std::none_of(shared.begin(), shared.end(), same)) shared.push_back({word, UNSIGNALED_WORD, true});
    }
    if (sleep.processChanges) sleep.watches.push_back({&waitState().changes, 0, false});
    sleep.watches.insert(sleep.watches.end(), shared.begin(), shared.end());
    return sleep;
}

}  // namespace

PlainMutex& waitLock() { return waitState().lock; }

void notifyWaiters() {
    WaitState& state = waitState();
    state.changes.fetch_add(1);
    if (state.sleepers > 0) wakeFutexSleepers(state.changes, false);
}

DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
    using Clock = std::chrono::steady_clock;
    const DWORD thread = GetCurrentThreadId();
    SleepWatches sleep = watchesFor(objects);
    std::optional<Clock::time_point> deadline;
    if (milliseconds != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(milliseconds);

    WaitState& state = waitState();
    PlainLock lock(waitLock());
    for (;;) {
        // A named object's word is read by isSignaled before the sleep compares it, so a signal
        // given in between ends the sleep at once.
        if (std::optional<DWORD> result = trySatisfy(objects, waitAll, thread)) return *result;
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) return WAIT_TIMEOUT;
        std::optional<Clock::time_point> until = deadline;
        if (sleep.polled) until = std::min(until.value_or(Clock::time_point::max()), now + OUTSIDE_CHANGE_POLL);
        if (sleep.processChanges) {
            sleep.watches.front().expected = state.changes.load();
            ++state.sleepers;
        }
        lock.unlock();
        const DWORD failed = sleepOnFutexes(sleep.watches, until);
        lock.lock();
        if (sleep.processChanges) --state.sleepers;
        if (failed != ERROR_SUCCESS) {
            SetLastError(failed);
            return WAIT_FAILED;
        }
    }
}

}  // namespace detail

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<detail::Waitable>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = detail::findHandleAs<detail::Waitable>(handles[i]);
        if (!object) return WAIT_FAILED;  // last error 6
        // Windows refuses to wait for all of a list that names one object twice.
        if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        // A named object is tested and taken in one step (Waitable.h), which a wait for all of
        // several objects cannot undo when another of them is not ready; the system never asks for it.
        if (waitAll && count > 1 && object->changesOutsideProcess()) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return detail::waitForObjects(objects, waitAll != FALSE, milliseconds);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace os
