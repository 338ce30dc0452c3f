// Waiting for kernel objects.
#include <algorithm>
#include <optional>
#include <thread>

#include "Waitable.h"
#include "os/Errors.h"
#include "os/PlainMutex.h"
#include "os/Sync.h"
#include "os/System.h"

namespace os {

namespace detail {

namespace {

struct WaitState {
    PlainMutex lock;
    PlainCondition changed;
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

}  // namespace

PlainMutex& waitLock() { return waitState().lock; }

void notifyWaiters() { waitState().changed.notifyAll(); }

DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
    using Clock = std::chrono::steady_clock;
    const DWORD thread = GetCurrentThreadId();
    const bool polled = std::any_of(objects.begin(), objects.end(),
                                    [](const auto& object) { return object->changesOutsideProcess(); });
    std::optional<Clock::time_point> deadline;
    if (milliseconds != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(milliseconds);

    PlainLock lock(waitLock());
    for (;;) {
        if (std::optional<DWORD> result = trySatisfy(objects, waitAll, thread)) return *result;
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) return WAIT_TIMEOUT;
        if (!deadline && !polled) {
            waitState().changed.wait(lock);
            continue;
        }
        Clock::time_point until = deadline ? *deadline : Clock::time_point::max();
        if (polled) until = std::min(until, now + OUTSIDE_CHANGE_POLL);
        waitState().changed.waitUntil(lock, until);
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
