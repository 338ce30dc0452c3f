/*
 * Tests the mutexes, events and semaphores the os layer offers, and single and multiple waits over
 * them, by checking each call's return value and last error. A mutex is re-entrant for its owner
 * thread, so a wait on the owning thread would always succeed; ownership and waking are therefore
 * checked from a second thread through waitOnOtherThread or std::async. Each object sits in a
 * UniqueKernelHandle, so its handle is closed at the end of its test. A timeout of 0 only polls,
 * and GENEROUS_MS bounds waits that should be satisfied long before it runs out.
 */
#include "os/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "os/Errors.h"
#include "os/System.h"
#include "support/TimeFactor.h"

namespace {

using os::HANDLE;

// Ten seconds passed through scaledTimeoutMs; it only bounds a wait that would otherwise hang, so
// its size never decides a result.
const os::DWORD GENEROUS_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(10));

// The result of a wait by another thread, so ownership and waking can be seen from outside.
os::DWORD waitOnOtherThread(HANDLE handle, os::DWORD milliseconds) {
    // std::launch::async forces a fresh thread and get() blocks until it has returned, so the wait
    // runs on a thread that owns nothing beforehand; if it takes a mutex, that thread ends still
    // owning it.
    return std::async(std::launch::async, [=] { return os::WaitForSingleObject(handle, milliseconds); }).get();
}

TEST(Mutex, IsReEnteredByItsOwnerAndBlocksOthersUntilFullyReleased) {
    const os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::TRUE, nullptr));
    ASSERT_NE(mutex.get(), nullptr);
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_OBJECT_0);  // owned twice now
    EXPECT_EQ(waitOnOtherThread(mutex.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
    // One release leaves a count of one, so the main thread still holds the mutex.
    EXPECT_EQ(waitOnOtherThread(mutex.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
    // The count is now zero and the main thread no longer owns the mutex, so a third release is
    // refused.
    EXPECT_FALSE(os::ReleaseMutex(mutex.get()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_OWNER);
}

TEST(Mutex, OnlyTheOwnerMayReleaseIt) {
    const os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::TRUE, nullptr));
    // The mutex was created owned by the main thread, so a release from this other thread fails
    // and the ownership stays where it was.
    auto released = std::async(std::launch::async, [&] {
        os::BOOL ok = os::ReleaseMutex(mutex.get());
        return std::make_pair(ok, os::GetLastError());
    }).get();
    EXPECT_EQ(released.first, os::FALSE);
    EXPECT_EQ(released.second, os::ERROR_NOT_OWNER);
}

TEST(Mutex, WaiterGetsItWhenTheOwnerReleases) {
    const os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::TRUE, nullptr));
    std::promise<void> waiting;
    auto waiter = std::async(std::launch::async, [&] {
        waiting.set_value();
        os::DWORD result = os::WaitForSingleObject(mutex.get(), GENEROUS_MS);
        // The waiter releases what it took so that it does not end as owner, which would leave the
        // mutex abandoned.
        os::ReleaseMutex(mutex.get());
        return result;
    });
    // The promise only shows that the waiter has started, not that it is blocked yet; the release
    // may come before or after its wait begins, and either way the wait returns WAIT_OBJECT_0.
    waiting.get_future().wait();
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
    EXPECT_EQ(waiter.get(), os::WAIT_OBJECT_0);
}

TEST(Mutex, IsAbandonedWhenItsOwnerThreadEnds) {
    const os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, nullptr));
    const os::UniqueKernelHandle event(os::CreateEventW(nullptr, os::FALSE, os::FALSE, nullptr));
    // This thread takes the mutex and ends without releasing it, which leaves the mutex abandoned.
    std::thread([&] { ASSERT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_OBJECT_0); }).join();
    HANDLE both[] = {event.get(), mutex.get()};
    // The event at index 0 is unset, so the result names index 1, the abandoned mutex, and the
    // main thread now owns it.
    EXPECT_EQ(os::WaitForMultipleObjects(2, both, os::FALSE, 0), os::WAIT_ABANDONED_0 + 1);
    // The abandoned state is reported once; the new owner holds a working mutex.
    EXPECT_EQ(waitOnOtherThread(mutex.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
    EXPECT_EQ(waitOnOtherThread(mutex.get(), 0), os::WAIT_OBJECT_0);  // that thread ends owning it again
    // The thread at 226 ended holding the mutex, so the main thread's own wait reports it
    // abandoned again and takes ownership.
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_ABANDONED_0);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
}

TEST(Event, ManualResetStaysSetAutoResetWakesOneWait) {
    const os::UniqueKernelHandle manual(os::CreateEventW(nullptr, os::TRUE, os::TRUE, nullptr));
    // A manual-reset event stays set through any number of satisfied waits until ResetEvent clears
    // it.
    EXPECT_EQ(os::WaitForSingleObject(manual.get(), 0), os::WAIT_OBJECT_0);
    EXPECT_EQ(os::WaitForSingleObject(manual.get(), 0), os::WAIT_OBJECT_0);
    EXPECT_TRUE(os::ResetEvent(manual.get()));
    EXPECT_EQ(os::WaitForSingleObject(manual.get(), 0), os::WAIT_TIMEOUT);

    const os::UniqueKernelHandle automatic(os::CreateEventW(nullptr, os::FALSE, os::FALSE, nullptr));
    EXPECT_EQ(os::WaitForSingleObject(automatic.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_TRUE(os::SetEvent(automatic.get()));
    EXPECT_TRUE(os::SetEvent(automatic.get()));  // a set event is not set twice
    // An auto-reset event is cleared by the first wait it satisfies, so the second wait times out.
    EXPECT_EQ(os::WaitForSingleObject(automatic.get(), 0), os::WAIT_OBJECT_0);
    EXPECT_EQ(os::WaitForSingleObject(automatic.get(), 0), os::WAIT_TIMEOUT);
}

TEST(Event, SetWakesAWaitingThread) {
    const os::UniqueKernelHandle event(os::CreateEventW(nullptr, os::FALSE, os::FALSE, nullptr));
    std::promise<void> waiting;
    auto waiter = std::async(std::launch::async, [&] {
        waiting.set_value();
        return os::WaitForSingleObject(event.get(), GENEROUS_MS);
    });
    // The promise only shows that the waiter has started; the event is auto-reset, so a SetEvent
    // that comes before its wait still stays set until the wait takes it.
    waiting.get_future().wait();
    EXPECT_TRUE(os::SetEvent(event.get()));
    EXPECT_EQ(waiter.get(), os::WAIT_OBJECT_0);
}

TEST(Semaphore, CountsWithinItsMaximumAndReportsThePreviousCount) {
    const os::UniqueKernelHandle semaphore(os::CreateSemaphoreW(nullptr, 1, 3, nullptr));
    os::LONG previous = -1;
    // Initial count 1 plus 2 reaches the maximum of 3, and the count before the release, 1, is
    // written to previous.
    EXPECT_TRUE(os::ReleaseSemaphore(semaphore.get(), 2, &previous));
    EXPECT_EQ(previous, 1);
    // Another post would make 4, above the maximum of 3, so it is refused.
    EXPECT_FALSE(os::ReleaseSemaphore(semaphore.get(), 1, &previous));
    EXPECT_EQ(os::GetLastError(), os::ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(os::WaitForSingleObject(semaphore.get(), 0), os::WAIT_OBJECT_0);
    // The wait took the count from 3 to 2, so this release reports 2 and brings it back to 3.
    EXPECT_TRUE(os::ReleaseSemaphore(semaphore.get(), 1, &previous));
    EXPECT_EQ(previous, 2);  // the refused release changed nothing
    // Three waits bring the count from 3 to 0, so the fourth times out.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(os::WaitForSingleObject(semaphore.get(), 0), os::WAIT_OBJECT_0);
    EXPECT_EQ(os::WaitForSingleObject(semaphore.get(), 0), os::WAIT_TIMEOUT);
    // A null pointer for the previous count is accepted.
    EXPECT_TRUE(os::ReleaseSemaphore(semaphore.get(), 1, nullptr));
}

TEST(Semaphore, RefusesImpossibleCounts) {
    struct Case {
        os::LONG initial, maximum;
    } cases[] = {{0, 0}, {-1, 5}, {6, 5}};
    // The cases are a maximum of 0, a negative initial count and an initial count above the
    // maximum.
    for (const Case& c : cases) {
        // The last error is cleared first, so the check below shows that the failing call itself
        // set ERROR_INVALID_PARAMETER.
        os::SetLastError(0);
        EXPECT_EQ(os::CreateSemaphoreW(nullptr, c.initial, c.maximum, nullptr), nullptr);
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    }
    // 0x7FFFFFFF is the largest LONG, so the semaphore can be filled from 0 to its maximum in one
    // release.
    const os::UniqueKernelHandle semaphore(os::CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr));
    EXPECT_FALSE(os::ReleaseSemaphore(semaphore.get(), 0, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    // From 0, releasing 0x7FFFFFFF lands exactly on the maximum; the release of 1 after it would
    // go past it.
    EXPECT_TRUE(os::ReleaseSemaphore(semaphore.get(), 0x7FFFFFFF, nullptr));
    EXPECT_FALSE(os::ReleaseSemaphore(semaphore.get(), 1, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_TOO_MANY_POSTS);
}

TEST(WaitForMultipleObjects, AnyGivesTheLowestSignaledIndexAndTakesOnlyThatObject) {
    const os::UniqueKernelHandle first(os::CreateEventW(nullptr, os::FALSE, os::FALSE, nullptr));
    const os::UniqueKernelHandle second(os::CreateEventW(nullptr, os::FALSE, os::TRUE, nullptr));
    const os::UniqueKernelHandle third(os::CreateSemaphoreW(nullptr, 1, 1, nullptr));
    HANDLE all[] = {first.get(), second.get(), third.get()};
    // Events 1 and 2 are both signalled; only index 1 is reported, and its auto-reset event is
    // cleared, while the semaphore keeps its count of 1.
    EXPECT_EQ(os::WaitForMultipleObjects(3, all, os::FALSE, 0), os::WAIT_OBJECT_0 + 1);
    // Now only the semaphore is signalled; this wait takes its count to 0, so the next poll finds
    // nothing.
    EXPECT_EQ(os::WaitForMultipleObjects(3, all, os::FALSE, 0), os::WAIT_OBJECT_0 + 2);
    EXPECT_EQ(os::WaitForMultipleObjects(3, all, os::FALSE, 0), os::WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjects, AllTakesEveryObjectAtOnceOrNone) {
    const os::UniqueKernelHandle event(os::CreateEventW(nullptr, os::FALSE, os::TRUE, nullptr));
    const os::UniqueKernelHandle semaphore(os::CreateSemaphoreW(nullptr, 0, 1, nullptr));
    HANDLE both[] = {event.get(), semaphore.get()};
    EXPECT_EQ(os::WaitForMultipleObjects(2, both, os::TRUE, 20), os::WAIT_TIMEOUT);
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_OBJECT_0);  // still set: not taken alone
    // Setting an event that is already set succeeds and leaves it set, ready for the wait-all
    // below.
    EXPECT_TRUE(os::SetEvent(event.get()));

    // This wait-all may begin before or after the release; it returns once both objects are
    // signalled together.
    auto waiter = std::async(std::launch::async, [&] { return os::WaitForMultipleObjects(2, both, os::TRUE, GENEROUS_MS); });
    EXPECT_TRUE(os::ReleaseSemaphore(semaphore.get(), 1, nullptr));
    // A wait-all that succeeds reports WAIT_OBJECT_0, and the two checks that follow show that it
    // consumed the event and the semaphore together.
    EXPECT_EQ(waiter.get(), os::WAIT_OBJECT_0);
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_EQ(os::WaitForSingleObject(semaphore.get(), 0), os::WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjects, AllReportsAnAbandonedMutexByItsIndex) {
    const os::UniqueKernelHandle event(os::CreateEventW(nullptr, os::TRUE, os::TRUE, nullptr));
    const os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, nullptr));
    std::thread([&] { os::WaitForSingleObject(mutex.get(), 0); }).join();
    HANDLE both[] = {event.get(), mutex.get()};
    // The manual-reset event is set, so the wait is satisfied and reports the abandoned mutex by
    // its index 1; the main thread now owns the mutex and releases it.
    EXPECT_EQ(os::WaitForMultipleObjects(2, both, os::TRUE, 0), os::WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
}

TEST(WaitForMultipleObjects, TimesOutAfterTheTimeGiven) {
    const os::UniqueKernelHandle event(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 60), os::WAIT_TIMEOUT);
    // Only a lower bound is checked: the wait must not return before the 60 milliseconds it was
    // given.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST(WaitForMultipleObjects, BadArgumentsFail) {
    const os::UniqueKernelHandle event(os::CreateEventW(nullptr, os::TRUE, os::TRUE, nullptr));
    // The handle is closed straight away, so only its stale value reaches the wait below.
    HANDLE closed = os::CreateEventW(nullptr, os::TRUE, os::TRUE, nullptr);
    ASSERT_TRUE(os::CloseHandle(closed));
    // The cases cover a null handle, INVALID_HANDLE_VALUE, a closed handle, one handle given twice
    // to a wait-all, an empty list and one handle more than MAXIMUM_WAIT_OBJECTS.
    struct Case {
        std::vector<HANDLE> handles;
        os::BOOL waitAll;
        os::DWORD error;
    } cases[] = {
        {{nullptr}, os::FALSE, os::ERROR_INVALID_HANDLE},
        {{os::INVALID_HANDLE_VALUE}, os::FALSE, os::ERROR_INVALID_HANDLE},
        {{event.get(), closed}, os::FALSE, os::ERROR_INVALID_HANDLE},
        {{event.get(), event.get()}, os::TRUE, os::ERROR_INVALID_PARAMETER},
        {{}, os::FALSE, os::ERROR_INVALID_PARAMETER},
        {std::vector<HANDLE>(os::MAXIMUM_WAIT_OBJECTS + 1, event.get()), os::FALSE, os::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        os::SetLastError(0);
        EXPECT_EQ(os::WaitForMultipleObjects(static_cast<os::DWORD>(c.handles.size()), c.handles.data(), c.waitAll, 0),
                  os::WAIT_FAILED);
        EXPECT_EQ(os::GetLastError(), c.error);
    }
    // The same handle given twice is accepted when any one object is enough; the set manual-reset
    // event satisfies index 0.
    HANDLE twice[] = {event.get(), event.get()};
    EXPECT_EQ(os::WaitForMultipleObjects(2, twice, os::FALSE, 0), os::WAIT_OBJECT_0);
}

TEST(KernelObjects, HandlesOfTheWrongKindOrClosedAreInvalid) {
    const os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, nullptr));
    const os::UniqueKernelHandle event(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr));
    os::SetLastError(0);
    // A handle of the wrong kind is refused with ERROR_INVALID_HANDLE; for the next two calls only
    // the refusal is checked.
    EXPECT_FALSE(os::SetEvent(mutex.get()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(os::ReleaseMutex(event.get()));
    EXPECT_FALSE(os::ReleaseSemaphore(event.get(), 1, nullptr));

    HANDLE once = os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr);
    EXPECT_TRUE(os::CloseHandle(once));
    os::SetLastError(0);
    // A handle that is already closed is refused on a second close and is no longer usable by
    // SetEvent.
    EXPECT_FALSE(os::CloseHandle(once));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(os::SetEvent(once));
}

// Named events and mutexes are tested in NamedObjectsTest.cpp; the system uses no named semaphore.
TEST(KernelObjects, NamedSemaphoresAreNotOffered) {
    // Any name makes CreateSemaphoreW fail with ERROR_NOT_SUPPORTED; every other test here creates
    // its semaphores unnamed.
    os::SetLastError(0);
    EXPECT_EQ(os::CreateSemaphoreW(nullptr, 0, 1, L"KWZSemaphore"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_SUPPORTED);
}

}  // namespace
