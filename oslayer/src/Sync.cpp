// Unnamed kernel objects of the process: mutexes, events and semaphores.
#include "os/Sync.h"

#include <algorithm>
#include <utility>

#include "Waitable.h"
#include "os/Errors.h"
#include "os/System.h"

namespace os {

namespace {

using detail::lockWaits;
using detail::notifyWaiters;

// Declared ahead because OwnedMutexes keeps pointers to mutexes and its destructor calls abandon,
// which is defined below.
class MutexObject;

// The mutexes a thread owns. When the thread ends still owning some, they become abandoned: free,
// and the next wait that takes one of them reports WAIT_ABANDONED_0 + i.
class OwnedMutexes {
public:
    ~OwnedMutexes();
    void add(const std::shared_ptr<MutexObject>& mutex) { owned_.push_back(mutex); }
    void remove(const MutexObject* mutex);

private:
    // Weak pointers, so that this list never keeps alive a mutex whose handles were all closed;
    // such entries are skipped or pruned.
    std::vector<std::weak_ptr<MutexObject>> owned_;
};

// Thread-local, so its destructor runs on each thread as it ends, and GetCurrentThreadId there
// names the ending thread.
thread_local OwnedMutexes mutexesOfThisThread;

// A Windows mutex: owned by one thread, re-entrant, released as often as taken.
class MutexObject : public detail::Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    // The owner counts as signaled too, which lets it take the mutex again without blocking.
    bool isSignaled(DWORD thread) const override { return owner_ == 0 || owner_ == thread; }

    // The result tells the wait to report WAIT_ABANDONED_0 + i instead of WAIT_OBJECT_0. A
    // re-entrant take only counts and is not added to the thread's list again.
    bool acquire(DWORD thread) override {
        if (owner_ == thread) {
            ++recursion_;
            return false;
        }
        owner_ = thread;
        recursion_ = 1;
        mutexesOfThisThread.add(shared_from_this());
        // Clears the flag as it reads it, so only the first thread to take an abandoned mutex
        // hears of it.
        return std::exchange(abandoned_, false);
    }

    // With the wait lock held.
    bool release(DWORD thread) {
        if (owner_ != thread) return false;
        // Taken twice and released once, recursion_ is 1 and the mutex stays owned; the second
        // release frees it and wakes the waiters.
        if (--recursion_ == 0) {
            owner_ = 0;
            mutexesOfThisThread.remove(this);
            notifyWaiters();
        }
        return true;
    }

    // With the wait lock held, when the owner thread ends.
    void abandon(DWORD thread) {
        if (owner_ != thread) return;
        owner_ = 0;
        recursion_ = 0;
        // The next acquire returns this flag, so that wait reports WAIT_ABANDONED_0 + i.
        abandoned_ = true;
        notifyWaiters();
    }

private:
    DWORD owner_ = 0;
    unsigned recursion_ = 0;
    bool abandoned_ = false;
};

// Holds the wait lock once for every abandon, so a waiter sees all of this thread's mutexes freed
// together.
OwnedMutexes::~OwnedMutexes() {
    const DWORD thread = GetCurrentThreadId();
    auto lock = lockWaits();
    for (const auto& entry : owned_)
        if (auto mutex = entry.lock()) mutex->abandon(thread);
}

void OwnedMutexes::remove(const MutexObject* mutex) {
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                                [mutex](const auto& entry) {
                                    auto locked = entry.lock();
                                    // Expired entries are dropped as well, so the list does not
                                    // grow with mutexes that are gone.
                                    return !locked || locked.get() == mutex;
                                }),
                 owned_.end());
}

class EventObject : public detail::Waitable {
public:
    EventObject(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}

    bool isSignaled(DWORD) const override { return signaled_; }

    bool acquire(DWORD) override {
        // An auto-reset event is cleared by the wait that takes it, under the wait lock, so of the
        // waiters woken by one SetEvent only one gets through.
        if (!manualReset_) signaled_ = false;
        return false;
    }

    // With the wait lock held.
    void set(bool signaled) {
        signaled_ = signaled;
        // Resetting wakes no one, since no wait can become satisfiable by it.
        if (signaled) notifyWaiters();
    }

private:
    const bool manualReset_;
    bool signaled_;
};

class SemaphoreObject : public detail::Waitable {
public:
    SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

    bool isSignaled(DWORD) const override { return count_ > 0; }

    bool acquire(DWORD) override {
        // The wait checked count_ > 0 under the same lock just before, so the count never drops
        // below 0.
        --count_;
        return false;
    }

    // With the wait lock held. False when the count would pass the maximum.
    bool release(LONG count, LONG& previous) {
        // Compared as a difference so that count_ + count is never computed when it could overflow
        // LONG. With maximum 5 and count 3, releasing 2 passes and releasing 3 fails.
        if (count > maximum_ - count_) return false;
        previous = count_;
        count_ += count;
        notifyWaiters();
        return true;
    }

private:
    LONG count_;
    const LONG maximum_;
};

// Named objects are shared through the machine and are not offered yet.
bool refuseNamed(LPCWSTR name) {
    // A null or empty name means an unnamed object; any other name fails with ERROR_NOT_SUPPORTED
    // and the call returns a null handle.
    if (name == nullptr || *name == L'\0') return false;
    SetLastError(ERROR_NOT_SUPPORTED);
    return true;
}

BOOL setEventState(HANDLE handle, bool signaled) {
    // A handle that is not an event fails here with the last error findHandleAs leaves.
    auto event = detail::findHandleAs<EventObject>(handle);
    if (!event) return FALSE;
    auto lock = lockWaits();
    event->set(signaled);
    return TRUE;
}

}  // namespace

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
    if (refuseNamed(name)) return nullptr;
    auto mutex = std::make_shared<MutexObject>();
    // Initial ownership goes through acquire under the wait lock, so the mutex joins this thread's
    // list and is abandoned if the thread ends holding it.
    if (initialOwner) {
        auto lock = lockWaits();
        mutex->acquire(GetCurrentThreadId());
    }
    return detail::insertHandle(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = detail::findHandleAs<MutexObject>(handle);
    if (!mutex) return FALSE;
    auto lock = lockWaits();
    // Also fails for a mutex nobody owns, since owner_ 0 never equals a thread id.
    if (!mutex->release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (refuseNamed(name)) return nullptr;
    return detail::insertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }

BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES*, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    // Counts are checked before the name, so a bad count gives ERROR_INVALID_PARAMETER even when a
    // name is given.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (refuseNamed(name)) return nullptr;
    return detail::insertHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount) {
    auto semaphore = detail::findHandleAs<SemaphoreObject>(handle);
    if (!semaphore) return FALSE;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG previous = 0;
    {
        auto lock = lockWaits();
        if (!semaphore->release(releaseCount, previous)) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
    }
    // previousCount is written only on success, after the wait lock is dropped.
    if (previousCount != nullptr) *previousCount = previous;
    return TRUE;
}

}  // namespace os
