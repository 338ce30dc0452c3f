// Kernel objects: mutexes, events and semaphores of the process, and named mutexes and events
// shared with the machine's other processes through their machine-wide state (NamedObjects.h).
#include "os/Sync.h"

#include <algorithm>
#include <utility>

#include "kernel/NamedObjects.h"
#include "kernel/Waitable.h"
#include "os/Errors.h"
#include "os/System.h"

namespace os {

namespace {

using detail::notifyWaiters;
using detail::waitLock;

class MutexObject;

// The mutexes a thread owns. When the thread ends still owning some, they become abandoned: free,
// and the next wait that takes one of them reports WAIT_ABANDONED_0 + i.
class OwnedMutexes {
public:
    ~OwnedMutexes();
    void add(const std::shared_ptr<MutexObject>& mutex) { owned_.push_back(mutex); }
    void remove(const MutexObject* mutex);

private:
    std::vector<std::weak_ptr<MutexObject>> owned_;
};

thread_local OwnedMutexes mutexesOfThisThread;

// A Windows mutex: owned by one thread, re-entrant, released as often as taken. A named mutex
// is also owned across the machine: a thread of this process may take it only while no other
// process owns it, and whether its last owner abandoned it is kept in the machine-wide state.
class MutexObject : public detail::Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    explicit MutexObject(std::shared_ptr<detail::NamedObjectState> shared = nullptr) : shared_(std::move(shared)) {}

    bool isSignaled(DWORD thread) const override REQUIRES(waitLock()) {
        return owner_ == thread || (owner_ == 0 && (!shared_ || shared_->tryLockOwnership()));
    }

    bool acquire(DWORD thread) override REQUIRES(waitLock()) {
        if (owner_ == thread) {
            ++recursion_;
            return false;
        }
        owner_ = thread;
        recursion_ = 1;
        mutexesOfThisThread.add(shared_from_this());
        return shared_ ? shared_->takeOwnership() : std::exchange(abandoned_, false);
    }

    bool changesOutsideProcess() const override { return shared_ != nullptr; }

    bool release(DWORD thread) REQUIRES(waitLock()) {
        if (owner_ != thread) return false;
        if (--recursion_ == 0) {
            owner_ = 0;
            if (shared_) shared_->releaseOwnership(false);
            mutexesOfThisThread.remove(this);
            notifyWaiters();
        }
        return true;
    }

    // When the owner thread ends.
    void abandon(DWORD thread) REQUIRES(waitLock()) {
        if (owner_ != thread) return;
        owner_ = 0;
        recursion_ = 0;
        if (shared_)
            shared_->releaseOwnership(true);
        else
            abandoned_ = true;
        notifyWaiters();
    }

private:
    const std::shared_ptr<detail::NamedObjectState> shared_;
    DWORD owner_ GUARDED_BY(waitLock()) = 0;
    unsigned recursion_ GUARDED_BY(waitLock()) = 0;
    bool abandoned_ GUARDED_BY(waitLock()) = false;
};

OwnedMutexes::~OwnedMutexes() {
    const DWORD thread = GetCurrentThreadId();
    PlainLock lock(waitLock());
    for (const auto& entry : owned_)
        if (auto mutex = entry.lock()) mutex->abandon(thread);
}

void OwnedMutexes::remove(const MutexObject* mutex) {
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                                [mutex](const auto& entry) {
                                    auto locked = entry.lock();
                                    return !locked || locked.get() == mutex;
                                }),
                 owned_.end());
}

// An event. A named event keeps its state in the machine-wide state, where an auto-reset event is
// tested and taken in one step, because another process may take the signal between the two; its
// state word wakes the waiters of every process, this one's included, when it is set.
class EventObject : public detail::Waitable {
public:
    EventObject(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}
    explicit EventObject(std::shared_ptr<detail::NamedObjectState> shared)
        : manualReset_(false), signaled_(false), shared_(std::move(shared)) {}

    bool isSignaled(DWORD) const override REQUIRES(waitLock()) {
        return shared_ ? shared_->claimSignal() : signaled_;
    }

    bool acquire(DWORD) override REQUIRES(waitLock()) {
        if (!shared_ && !manualReset_) signaled_ = false;
        return false;
    }

    bool changesOutsideProcess() const override { return shared_ != nullptr; }

    const detail::FutexWord* sharedWakeWord() const override { return shared_ ? &shared_->signalWord() : nullptr; }

    void set(bool signaled) REQUIRES(waitLock()) {
        if (shared_) {
            shared_->setSignal(signaled);
            return;
        }
        signaled_ = signaled;
        if (signaled) notifyWaiters();
    }

private:
    const bool manualReset_;
    bool signaled_ GUARDED_BY(waitLock());
    const std::shared_ptr<detail::NamedObjectState> shared_;
};

class SemaphoreObject : public detail::Waitable {
public:
    SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

    bool isSignaled(DWORD) const override REQUIRES(waitLock()) { return count_ > 0; }

    bool acquire(DWORD) override REQUIRES(waitLock()) {
        --count_;
        return false;
    }

    // False when the count would pass the maximum.
    bool release(LONG count, LONG& previous) REQUIRES(waitLock()) {
        if (count > maximum_ - count_) return false;
        previous = count_;
        count_ += count;
        notifyWaiters();
        return true;
    }

private:
    LONG count_ GUARDED_BY(waitLock());
    const LONG maximum_;
};

bool isNamed(LPCWSTR name) { return name != nullptr && *name != L'\0'; }

// Named semaphores are not offered: the system uses none.
bool refuseNamed(LPCWSTR name) {
    if (!isNamed(name)) return false;
    SetLastError(ERROR_NOT_SUPPORTED);
    return true;
}

HANDLE openNamedEvent(LPCWSTR name, const detail::NamedObjectCreation& creation) {
    bool created = false;
    return detail::openNamedObject(
        name, creation, [](auto shared) { return std::make_shared<EventObject>(std::move(shared)); }, created);
}

BOOL setEventState(HANDLE handle, bool signaled) {
    auto event = detail::findHandleAs<EventObject>(handle);
    if (!event) return FALSE;
    PlainLock lock(waitLock());
    event->set(signaled);
    return TRUE;
}

}  // namespace

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name) {
    if (isNamed(name)) {
        detail::NamedObjectCreation creation;
        creation.kind = detail::NamedObjectKind::Mutex;
        bool created = false;
        std::shared_ptr<MutexObject> mutex;
        HANDLE handle = detail::openNamedObject(
            name, creation,
            [&mutex](auto shared) { return mutex = std::make_shared<MutexObject>(std::move(shared)); }, created);
        // Only the caller that made the mutex becomes its first owner; nobody else can hold it yet.
        if (handle != nullptr && created && initialOwner) {
            PlainLock lock(waitLock());
            const DWORD thread = GetCurrentThreadId();
            if (mutex->isSignaled(thread)) mutex->acquire(thread);
        }
        return handle;
    }
    auto mutex = std::make_shared<MutexObject>();
    if (initialOwner) {
        PlainLock lock(waitLock());
        mutex->acquire(GetCurrentThreadId());
    }
    return detail::insertHandle(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = detail::findHandleAs<MutexObject>(handle);
    if (!mutex) return FALSE;
    PlainLock lock(waitLock());
    if (!mutex->release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (isNamed(name)) {
        detail::NamedObjectCreation creation;
        creation.kind = detail::NamedObjectKind::Event;
        creation.manualReset = manualReset != FALSE;
        creation.initialState = initialState != FALSE;
        return openNamedEvent(name, creation);
    }
    return detail::insertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
    if (!isNamed(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    detail::NamedObjectCreation creation;
    creation.kind = detail::NamedObjectKind::Event;
    creation.mayCreate = false;
    return openNamedEvent(name, creation);
}

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }

BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES*, LONG initialCount, LONG maximumCount, LPCWSTR name) {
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
        PlainLock lock(waitLock());
        if (!semaphore->release(releaseCount, previous)) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
    }
    if (previousCount != nullptr) *previousCount = previous;
    return TRUE;
}

}  // namespace os
