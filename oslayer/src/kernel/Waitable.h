#pragma once
// What a thread can wait for with WaitForSingleObject and WaitForMultipleObjects, and the one lock
// under which the process's waitable objects change state.
//
// Every waitable object is tested and taken under the wait lock, so a wait for several objects at
// once sees a consistent picture and takes all of them in one step (wait-all) or exactly one
// (wait-any). An object that changes state calls notifyWaiters() while it still holds the lock, and
// the waiting threads look again. Objects shared with other processes (named objects of the machine)
// change without this process knowing; they say so with changesOutsideProcess(). Such an object
// tests and takes its shared state in one step inside isSignaled (its own cross-process lock, a
// compare-and-swap on a shared word), since another process may change it between two steps;
// acquire then only completes the taking. A wait for all of several objects therefore cannot
// include one (WaitForMultipleObjects refuses it).
//
// A waiting thread sleeps on futex words (Futex.h): the shared word of each named object that
// offers one (sharedWakeWord), which every process that signals the object changes and wakes, and,
// when some object offers none, the process's own word that notifyWaiters changes. A named object
// without such a word (a mutex, whose owner may die without a word to tell) is looked at again
// every OUTSIDE_CHANGE_POLL, so only waits that include one poll.
#include <chrono>
#include <memory>
#include <vector>

#include "base/HandleTable.h"
#include "kernel/Futex.h"
#include "os/PlainMutex.h"

namespace os::detail {

// The wait lock: the members of waitable objects that waits test are guarded by it.
PlainMutex& waitLock();

class Waitable : public KernelObject {
public:
    // Whether a wait by `thread` would be satisfied now. Called with the wait lock held.
    virtual bool isSignaled(DWORD thread) const REQUIRES(waitLock()) = 0;
    // Takes the object for `thread`: an auto-reset event resets, a semaphore counts one down, a mutex
    // becomes owned (once more). Called with the wait lock held, right after isSignaled gave true
    // under the same hold. Returns true when the object was a mutex abandoned by its last owner.
    virtual bool acquire(DWORD thread) REQUIRES(waitLock()) = 0;
    virtual bool changesOutsideProcess() const { return false; }
    // For an object that changes outside the process: the shared word that holds UNSIGNALED_WORD
    // while the object is not signaled (isSignaled reads it), and that whoever signals the object,
    // in this process or another, changes and wakes (Futex.h). Null for an object of the process
    // and for one that must be polled.
    virtual const FutexWord* sharedWakeWord() const { return nullptr; }
};

constexpr std::uint32_t UNSIGNALED_WORD = 0;
constexpr std::chrono::milliseconds OUTSIDE_CHANGE_POLL{5};

// Some object's state changed: the waiting threads look again.
void notifyWaiters() REQUIRES(waitLock());

// The wait of WaitForMultipleObjects on objects already looked up, in the caller's order:
// WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT, or WAIT_FAILED (last error set) when the
// host refuses the sleep. With `waitAll` the objects must be distinct; the index of an abandoned
// result is the first abandoned mutex.
DWORD waitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds);

}  // namespace os::detail
