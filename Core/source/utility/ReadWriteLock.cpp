#include "utility/ReadWriteLock.h"

#include "os/Errors.h"
#include "os/Sync.h"

namespace vq {

namespace {

constexpr os::LONG MAXIMUM_READERS = 0x7FFFFFFF;

bool isAbandoned(os::DWORD status) {
    return status >= os::WAIT_ABANDONED_0 && status < os::WAIT_ABANDONED_0 + os::MAXIMUM_WAIT_OBJECTS;
}

// A wait that took the mutex from a thread that ended holding it reports the abandoned status, which
// callers treat as a failure to lock and never unlock. The mutex is handed back at once, so the lock
// does not stay owned by a caller that will never release it.
os::DWORD giveBackIfAbandoned(os::DWORD status, os::HANDLE mutex) {
    if (isAbandoned(status)) os::ReleaseMutex(mutex);
    return status;
}

os::DWORD refuseInvalid() {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return os::WAIT_FAILED;
}

}  // namespace

ReadWriteLock::ReadWriteLock()
    : mutex_(os::CreateMutexW(nullptr, os::FALSE, nullptr)),
      noReaders_(os::CreateEventW(nullptr, os::TRUE, os::TRUE, nullptr)),
      readerCount_(os::CreateSemaphoreW(nullptr, 0, MAXIMUM_READERS, nullptr)),
      valid_(mutex_ && noReaders_ && readerCount_) {}

std::uint32_t ReadWriteLock::lockExclusive(std::uint32_t timeoutMs) {
    if (!valid_) return refuseInvalid();
    const os::HANDLE both[] = {mutex_.get(), noReaders_.get()};
    return giveBackIfAbandoned(os::WaitForMultipleObjects(2, both, os::TRUE, timeoutMs), mutex_.get());
}

bool ReadWriteLock::unlockExclusive() { return valid_ && os::ReleaseMutex(mutex_.get()) != os::FALSE; }

std::uint32_t ReadWriteLock::lockShared(std::uint32_t timeoutMs) {
    if (!valid_) return refuseInvalid();
    const os::DWORD status = os::WaitForSingleObject(mutex_.get(), timeoutMs);
    if (status != os::WAIT_OBJECT_0) return giveBackIfAbandoned(status, mutex_.get());
    os::LONG previous = 0;
    if (!os::ReleaseSemaphore(readerCount_.get(), 1, &previous)) {
        os::ReleaseMutex(mutex_.get());
        return os::WAIT_FAILED;
    }
    if (previous == 0) os::ResetEvent(noReaders_.get());
    os::ReleaseMutex(mutex_.get());
    return 0;
}

bool ReadWriteLock::unlockShared() {
    if (!valid_) return false;
    // Taking the mutex and one reader at once keeps the count and the event in step.
    const os::HANDLE both[] = {mutex_.get(), readerCount_.get()};
    const os::DWORD status = os::WaitForMultipleObjects(2, both, os::TRUE, os::INFINITE);
    if (status != os::WAIT_OBJECT_0 && !isAbandoned(status)) return false;
    // The semaphore tells its count only when released: put the unit back to learn how many readers
    // remain, then take it again.
    os::LONG remaining = 0;
    os::ReleaseSemaphore(readerCount_.get(), 1, &remaining);
    os::WaitForSingleObject(readerCount_.get(), os::INFINITE);
    if (remaining == 0) os::SetEvent(noReaders_.get());
    return os::ReleaseMutex(mutex_.get()) != os::FALSE;
}

}  // namespace vq
