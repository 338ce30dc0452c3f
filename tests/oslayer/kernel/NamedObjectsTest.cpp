// Named events and mutexes shared by the processes of a machine. The other processes are child
// functions of this test program; they tell the test where they are through named events, and their
// exit status says what they saw.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/Errors.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using os::DWORD;
using testsupport::ChildProcess;
using testsupport::TestMachine;
using testsupport::waitUntil;

// The limit on every wait in this file, for the children and the test alike, scaled for slow
// machines.
const DWORD GENEROUS_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(20));

// Exit statuses of the children.
constexpr int SIGNALED = 0;
// A child's main returns one of these. exitStatus turns a child that did not end into -1, which
// matches none of them.
constexpr int TIMED_OUT = 1;
constexpr int NOT_FOUND = 2;
constexpr int FAILED = 3;

// Converts to the wide names the os layer takes.
std::wstring wide(const std::string& text) { return os::utf8ToWide(text); }

// By default the event is auto-reset and starts unset. GetLastError afterwards tells whether the
// name was new (ERROR_SUCCESS) or already taken (ERROR_ALREADY_EXISTS).
os::UniqueKernelHandle createEvent(const std::wstring& name, bool manualReset = false, bool initialState = false) {
    return os::UniqueKernelHandle(os::CreateEventW(nullptr, manualReset, initialState, name.c_str()));
}

// A wait result of WAIT_ABANDONED or WAIT_FAILED both become FAILED.
int statusOfWait(DWORD result) {
    switch (result) {
    case os::WAIT_OBJECT_0: return SIGNALED;
    case os::WAIT_TIMEOUT: return TIMED_OUT;
    default: return FAILED;
    }
}

// Sets the test's manual-reset event `ready` (made by the test before the child starts).
bool tellReady(const std::string& ready) {
    // EVENT_MODIFY_STATE is the only right SetEvent needs. The result is false if the event is
    // missing or cannot be set.
    os::UniqueKernelHandle event(os::OpenEventW(os::EVENT_MODIFY_STATE, os::FALSE, wide(ready).c_str()));
    return event && os::SetEvent(event.get());
}

// Arguments: event name, ready event. Waits for the event.
KWZ_CHILD_MAIN(WaitForNamedEvent) {
    // The event is opened before the child reports ready, so a missing name gives NOT_FOUND at
    // once. A test that sets the event after awaitReady knows the child already holds a handle to
    // it.
    os::UniqueKernelHandle event(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, wide(arguments.at(0)).c_str()));
    if (!event) return os::GetLastError() == os::ERROR_FILE_NOT_FOUND ? NOT_FOUND : FAILED;
    if (!tellReady(arguments.at(1))) return FAILED;
    return statusOfWait(os::WaitForSingleObject(event.get(), GENEROUS_MS));
}

// Arguments: event name. Sets the event.
KWZ_CHILD_MAIN(SetNamedEvent) {
    os::UniqueKernelHandle event(os::OpenEventW(os::EVENT_MODIFY_STATE, os::FALSE, wide(arguments.at(0)).c_str()));
    // Fails with FAILED both when the name is missing and when the set fails.
    return event && os::SetEvent(event.get()) ? SIGNALED : FAILED;
}

// Arguments: session, event name. Whether the event can be opened from that session.
KWZ_CHILD_MAIN(OpenEventInSession) {
    // The session is passed to the os layer through OSLAYER_SESSION, which must be set before the
    // open below.
    setenv("OSLAYER_SESSION", arguments.at(0).c_str(), 1);
    os::UniqueKernelHandle event(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, wide(arguments.at(1)).c_str()));
    if (event) return SIGNALED;
    return os::GetLastError() == os::ERROR_FILE_NOT_FOUND ? NOT_FOUND : FAILED;
}

// Arguments: mutex name, ready event, and what to do once owning it: "die" ends the process without
// releasing it; "release-on:EVENT" releases it when EVENT is set.
KWZ_CHILD_MAIN(HoldNamedMutex) {
    // The mutex is created unowned and then taken by a wait, so this works whether or not the test
    // made the name first.
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, wide(arguments.at(0)).c_str()));
    if (!mutex || os::WaitForSingleObject(mutex.get(), GENEROUS_MS) != os::WAIT_OBJECT_0) return FAILED;
    if (!tellReady(arguments.at(1))) return FAILED;
    const std::string then = arguments.at(2);
    // std::_Exit ends the process without running destructors, so the mutex is never released or
    // closed and its owner dies holding it.
    if (then == "die") std::_Exit(SIGNALED);
    // For "release-on:Global\\Release" this gives "Global\\Release".
    const std::string releaseOn = then.substr(then.find(':') + 1);
    os::UniqueKernelHandle release(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, wide(releaseOn).c_str()));
    if (!release || os::WaitForSingleObject(release.get(), GENEROUS_MS) != os::WAIT_OBJECT_0) return FAILED;
    return os::ReleaseMutex(mutex.get()) ? SIGNALED : FAILED;
}

DWORD waitForAny(const std::vector<os::HANDLE>& handles, DWORD milliseconds) {
    // Waits for any one object (FALSE); the result is WAIT_OBJECT_0 plus the index of the object
    // that ended the wait.
    return os::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), os::FALSE, milliseconds);
}

// A wait for any of `handles` (GENEROUS_MS at most) on a thread of its own, which the test can
// watch while it waits.
class WatchedWait {
public:
    // How the wait ended, and whether before its time ran out: a wait that finds an object set only
    // when it looks for the last time was never woken.
    struct Outcome {
        // Stays WAIT_FAILED only if no wait result was stored.
        DWORD result = os::WAIT_FAILED;
        // With GENEROUS_MS at 20000, a wait that returns after 20000 ms counts as not woken even
        // if its result names an object.
        bool woken = false;
    };

    explicit WatchedWait(std::vector<os::HANDLE> handles) {
        // The handles are copied into the lambda, so the caller's vector may go away. The thread
        // first publishes its kernel thread id, which hostState needs to find its /proc entry.
        thread_ = std::thread([this, handles] {
            threadId_.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
            const auto start = std::chrono::steady_clock::now();
            Outcome outcome;
            outcome.result = waitForAny(handles, GENEROUS_MS);
            outcome.woken = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(GENEROUS_MS);
            outcome_.set_value(outcome);
        });
        // Called from the constructing thread right after the thread starts; cpuTime reads this
        // clock.
        pthread_getcpuclockid(thread_.native_handle(), &cpuClock_);
    }
    // Blocks until the wait returns, so a test must set one of the handles first or wait up to
    // GENEROUS_MS.
    ~WatchedWait() { thread_.join(); }
    WatchedWait(const WatchedWait&) = delete;
    WatchedWait& operator=(const WatchedWait&) = delete;

    // Whether the thread sleeps in the host (its state is 'S'). Once it has started, it sleeps in the
    // wait, or for a moment on a lock that another thread holds.
    bool asleep() {
        const std::string line = hostState();
        // A stat line looks like "1234 (name) S ...". The search takes the last ')' because a
        // thread name can itself contain ')' or spaces.
        const auto nameEnd = line.rfind(')');
        return nameEnd != std::string::npos && line.compare(nameEnd, 3, ") S") == 0;
    }
    // The thread's line of the host's process table (its state follows its name).
    std::string hostState() {
        // Blocks until the thread has reported its id.
        std::ifstream stat("/proc/self/task/" + std::to_string(threadId()) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line;
    }
    // The processor time the thread has used so far.
    std::chrono::nanoseconds cpuTime() const {
        timespec used {};
        // The thread's own CPU clock, which counts only the time the thread ran.
        clock_gettime(cpuClock_, &used);
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }
    // A promise's future can be taken only once, so each WatchedWait can be asked for its outcome
    // once.
    Outcome outcome() { return outcome_.get_future().get(); }

private:
    pid_t threadId() {
        // Cached because the id's future can be read only once.
        if (!id_) id_ = threadId_.get_future().get();
        return *id_;
    }

    std::promise<pid_t> threadId_;
    std::promise<Outcome> outcome_;
    std::optional<pid_t> id_;
    std::thread thread_;
    clockid_t cpuClock_ {};
};

class NamedObjectsTest : public ::testing::Test {
protected:
    // A manual-reset event a child sets once it is ready, and the test's wait for it.
    os::UniqueKernelHandle readyEvent(const std::string& name) { return createEvent(wide(name), true, false); }
    static void awaitReady(const os::UniqueKernelHandle& ready) {
        ASSERT_EQ(os::WaitForSingleObject(ready.get(), GENEROUS_MS), os::WAIT_OBJECT_0) << "the child never got ready";
    }
    // Gives -1 if the child has not ended within PROCESS_TIMEOUT.
    static int exitStatus(ChildProcess& child) {
        std::optional<int> status = child.wait(TestMachine::PROCESS_TIMEOUT);
        return status.value_or(-1);
    }

    TestMachine machine;
};

TEST_F(NamedObjectsTest, EventSetInOneProcessWakesAWaiterInAnother) {
    // ERROR_SUCCESS after creation shows the name was new. The ready event is made before the
    // child starts, and the event is set only after awaitReady.
    os::UniqueKernelHandle event = createEvent(L"Global\\Wake");
    ASSERT_TRUE(event);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
    os::UniqueKernelHandle ready = readyEvent("Global\\Ready");
    ChildProcess& child = machine.startChild("WaitForNamedEvent", {"Global\\Wake", "Global\\Ready"});
    awaitReady(ready);
    ASSERT_TRUE(os::SetEvent(event.get()));
    EXPECT_EQ(exitStatus(child), SIGNALED);
}

TEST_F(NamedObjectsTest, AThreadWaitingForUnsetEventsUsesNoProcessorTime) {
    os::UniqueKernelHandle alone = createEvent(L"Global\\Alone");
    os::UniqueKernelHandle firstOfTwo = createEvent(L"Global\\FirstOfTwo");
    os::UniqueKernelHandle secondOfTwo = createEvent(L"Global\\SecondOfTwo");
    os::UniqueKernelHandle besideOthers = createEvent(L"Global\\BesideOthers");
    // The unnamed event is auto-reset and unset, and the semaphore starts at 0 of 1; neither is
    // ever signalled. The third case therefore mixes in objects that only this process can see.
    os::UniqueKernelHandle unnamed(os::CreateEventW(nullptr, os::FALSE, os::FALSE, nullptr));
    os::UniqueKernelHandle semaphore(os::CreateSemaphoreW(nullptr, 0, 1, nullptr));
    struct Case {
        const char* what;
        std::vector<os::HANDLE> handles;
        // The wait's result must be WAIT_OBJECT_0 plus this index.
        DWORD setAtTheEnd;  // the index of the named event that ends the wait
    } cases[] = {
        {"a named event", {alone.get()}, 0},
        {"two named events", {firstOfTwo.get(), secondOfTwo.get()}, 1},
        {"a named event beside objects of the process", {unnamed.get(), besideOthers.get(), semaphore.get()}, 1},
    };
    std::vector<std::unique_ptr<WatchedWait>> waits;
    for (const Case& c : cases) waits.push_back(std::make_unique<WatchedWait>(c.handles));
    // Every thread must reach its sleep before the CPU clocks are read, or the measurement would
    // include falling asleep.
    for (auto& wait : waits)
        ASSERT_TRUE(testsupport::waitUntil([&] { return wait->asleep(); }, [&] { return wait->hostState(); }));

    // The threads' own clocks over one second of waiting, read while they sleep: falling asleep and
    // waking up are not the waiting, and the host charges them unevenly on a busy machine.
    std::vector<std::chrono::nanoseconds> before;
    for (const auto& wait : waits) before.push_back(wait->cpuTime());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (std::size_t i = 0; i < waits.size(); ++i) {
        const auto used = waits[i]->cpuTime() - before[i];
        // Less than 1 ms of CPU over 1 s of real time counts as not spinning.
        EXPECT_LT(used, std::chrono::milliseconds(1)) << cases[i].what << ": " << used.count() << " ns";
    }

    for (std::size_t i = 0; i < waits.size(); ++i) {
        // For the third case this sets the named event at index 1, so the expected result is
        // WAIT_OBJECT_0 + 1.
        ASSERT_TRUE(os::SetEvent(cases[i].handles[cases[i].setAtTheEnd]));
        const WatchedWait::Outcome outcome = waits[i]->outcome();
        EXPECT_EQ(outcome.result, os::WAIT_OBJECT_0 + cases[i].setAtTheEnd) << cases[i].what;
        EXPECT_TRUE(outcome.woken) << cases[i].what;
    }
}

TEST_F(NamedObjectsTest, AWaitForAnyObjectWakesForWhicheverIsSet) {
    // Named events are set by another process, the unnamed one by another thread.
    struct Case {
        DWORD index;
        bool byAnotherProcess;
    } cases[] = {{0, true}, {1, false}, {2, true}};
    for (const Case& c : cases) {
        // The objects are made inside the loop and closed at the end of each pass, so the named
        // events start unset every time.
        os::UniqueKernelHandle first = createEvent(L"Global\\First");
        os::UniqueKernelHandle unnamed(os::CreateEventW(nullptr, os::FALSE, os::FALSE, nullptr));
        os::UniqueKernelHandle second = createEvent(L"Global\\Second");
        const std::vector<os::HANDLE> handles = {first.get(), unnamed.get(), second.get()};
        WatchedWait wait(handles);
        ASSERT_TRUE(testsupport::waitUntil([&] { return wait.asleep(); }, [&] { return wait.hostState(); }));
        if (c.byAnotherProcess) {
            const char* name = c.index == 0 ? "Global\\First" : "Global\\Second";
            // Only the named events can be set from another process; runChild returns the child's
            // exit status.
            ASSERT_EQ(machine.runChild("SetNamedEvent", {name}), SIGNALED);
        } else {
            ASSERT_TRUE(os::SetEvent(unnamed.get()));
        }
        const WatchedWait::Outcome outcome = wait.outcome();
        EXPECT_EQ(outcome.result, os::WAIT_OBJECT_0 + c.index) << "object " << c.index;
        EXPECT_TRUE(outcome.woken) << "object " << c.index;
        // After the wake nothing may be left set: the auto-reset event that woke the wait was
        // consumed by it, and the others were never set.
        for (os::HANDLE handle : handles)
            EXPECT_EQ(os::WaitForSingleObject(handle, 0), os::WAIT_TIMEOUT) << "a signal is left, object " << c.index;
    }
}

TEST_F(NamedObjectsTest, AutoResetEventLetsOneWaiterOfTheMachineThroughPerSignal) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Turn");
    os::UniqueKernelHandle readyA = readyEvent("Global\\ReadyA");
    os::UniqueKernelHandle readyB = readyEvent("Global\\ReadyB");
    // Both children wait on the same auto-reset event; the test sets it only after both report
    // ready.
    ChildProcess& a = machine.startChild("WaitForNamedEvent", {"Global\\Turn", "Global\\ReadyA"});
    ChildProcess& b = machine.startChild("WaitForNamedEvent", {"Global\\Turn", "Global\\ReadyB"});
    awaitReady(readyA);
    awaitReady(readyB);

    ASSERT_TRUE(os::SetEvent(event.get()));
    ChildProcess* first = nullptr;
    waitUntil([&] {
        // wait(0) polls without blocking. The first child seen to end is the one that took the
        // signal.
        if (a.wait(std::chrono::milliseconds(0))) first = &a;
        else if (b.wait(std::chrono::milliseconds(0))) first = &b;
        return first != nullptr;
    });
    ASSERT_NE(first, nullptr) << "no waiter took the signal";
    EXPECT_EQ(exitStatus(*first), SIGNALED);
    ChildProcess& second = first == &a ? b : a;
    // One signal let through exactly one child, so the other is still waiting.
    EXPECT_FALSE(second.ended());
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_TIMEOUT) << "the signal was not taken";

    // The second signal releases the remaining child.
    ASSERT_TRUE(os::SetEvent(event.get()));
    EXPECT_EQ(exitStatus(second), SIGNALED);
}

TEST_F(NamedObjectsTest, ManualResetEventStaysSetForEveryProcess) {
    // Manual-reset and initially set, so each child's wait returns at once and leaves the event
    // set.
    os::UniqueKernelHandle event = createEvent(L"Global\\Open", true, true);
    for (const char* ready : {"Global\\R1", "Global\\R2"}) {
        // Exists only so the child's tellReady finds it; it is closed at the end of each pass.
        os::UniqueKernelHandle readyHandle = readyEvent(ready);
        ChildProcess& child = machine.startChild("WaitForNamedEvent", {"Global\\Open", ready});
        EXPECT_EQ(exitStatus(child), SIGNALED);
    }
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_OBJECT_0);
}

TEST_F(NamedObjectsTest, CreatingAnExistingEventOpensItUnchanged) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Kept", false, true);
    // The second call's manual-reset and unset arguments are ignored for an existing name.
    // ERROR_ALREADY_EXISTS reports that an existing object was opened.
    os::UniqueKernelHandle again = createEvent(L"Global\\Kept", true, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS);
    // Still auto-reset and still set: one wait takes the signal, the next finds none.
    EXPECT_EQ(os::WaitForSingleObject(again.get(), 0), os::WAIT_OBJECT_0);
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_TIMEOUT);
}

TEST_F(NamedObjectsTest, AnEventWhoseHandlesAreAllClosedIsMadeAfresh) {
    // The first wait takes the initial signal, so if this object survived the reset, the remade
    // handle would find it unset.
    os::UniqueKernelHandle event = createEvent(L"Global\\Fresh", false, true);
    ASSERT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_OBJECT_0);
    event.reset();
    // A set result from the remade handle, together with ERROR_SUCCESS, shows a new object was
    // made with its own initial state.
    os::UniqueKernelHandle remade = createEvent(L"Global\\Fresh", false, true);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
    EXPECT_EQ(os::WaitForSingleObject(remade.get(), 0), os::WAIT_OBJECT_0);
    remade.reset();
    // Once every handle is closed, the name no longer exists.
    EXPECT_EQ(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, L"Global\\Fresh"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedObjectsTest, AnotherAccountSharesTheGlobalEvent) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Shared");
    os::UniqueKernelHandle ready = readyEvent("Global\\UserReady");
    ChildProcess& child = machine.startChild("WaitForNamedEvent", {"Global\\Shared", "Global\\UserReady"},
                                             testsupport::NOBODY_UID);
    awaitReady(ready);
    ASSERT_TRUE(os::SetEvent(event.get()));
    EXPECT_EQ(exitStatus(child), SIGNALED);
}

TEST_F(NamedObjectsTest, LocalNamesBelongToTheirSession) {
    os::UniqueKernelHandle local = createEvent(L"Local\\Mine");
    os::UniqueKernelHandle plain = createEvent(L"Plain");
    os::UniqueKernelHandle global = createEvent(L"Global\\Ours");
    struct Case {
        const char* session;
        const char* name;
        int expected;
    } cases[] = {
        {"1", "Local\\Mine", SIGNALED}, {"1", "Mine", SIGNALED},         {"1", "Local\\Plain", SIGNALED},
        {"2", "Local\\Mine", NOT_FOUND}, {"2", "Global\\Ours", SIGNALED}, {"0", "Local\\Mine", NOT_FOUND},
        {"0", "Local\\Ours", SIGNALED},  {"0", "Ours", SIGNALED},         {"1", "Global\\Mine", NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine.runChild("OpenEventInSession", {c.session, c.name}), c.expected)
            << "session " << c.session << ", " << c.name;
}

TEST_F(NamedObjectsTest, NamesAreCaseSensitive) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Name");
    // Only the case differs from the created name, and the open fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, L"Global\\NAME"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedObjectsTest, RefusesBadNamesAndNamesOfAnotherKind) {
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, L"Global\\Taken"));
    ASSERT_TRUE(mutex);
    // A name held by a mutex cannot become an event; the error is ERROR_INVALID_HANDLE.
    EXPECT_EQ(os::CreateEventW(nullptr, os::FALSE, os::FALSE, L"Global\\Taken"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);

    // A prefix with nothing after it and a second backslash after the prefix are both refused with
    // ERROR_INVALID_NAME.
    for (const wchar_t* bad : {L"Global\\", L"Local\\", L"Global\\a\\b"}) {
        EXPECT_EQ(os::CreateEventW(nullptr, os::FALSE, os::FALSE, bad), nullptr) << os::wideToUtf8(bad);
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_NAME) << os::wideToUtf8(bad);
    }
    // A 261-character name is refused with ERROR_FILENAME_EXCED_RANGE.
    EXPECT_EQ(os::CreateEventW(nullptr, os::FALSE, os::FALSE, std::wstring(261, L'x').c_str()), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(NamedObjectsTest, NamesWithSeparatorsAndDotsStayApart) {
    // Only the slash name starts set. Finding percent unset and slash set shows that "a/b" and
    // "a%2Fb" are two objects, and ".." a third.
    os::UniqueKernelHandle slash = createEvent(L"Global\\a/b", false, true);
    os::UniqueKernelHandle dots = createEvent(L"Global\\..", false, false);
    os::UniqueKernelHandle percent = createEvent(L"Global\\a%2Fb", false, false);
    ASSERT_TRUE(slash && dots && percent);
    EXPECT_EQ(os::WaitForSingleObject(percent.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_EQ(os::WaitForSingleObject(slash.get(), 0), os::WAIT_OBJECT_0);
}

TEST_F(NamedObjectsTest, WaitingForAllOfSeveralObjectsWithANamedOneIsRefused) {
    os::UniqueKernelHandle named = createEvent(L"Global\\One", true, true);
    os::UniqueKernelHandle unnamed(os::CreateEventW(nullptr, os::TRUE, os::TRUE, nullptr));
    os::HANDLE both[] = {named.get(), unnamed.get()};
    // Wait-all is refused with ERROR_NOT_SUPPORTED when a named object is among the handles.
    // Wait-any over the same two set handles returns index 0.
    EXPECT_EQ(os::WaitForMultipleObjects(2, both, os::TRUE, 0), os::WAIT_FAILED);
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(os::WaitForMultipleObjects(2, both, os::FALSE, 0), os::WAIT_OBJECT_0);
}

TEST_F(NamedObjectsTest, MutexOwnedByAnotherProcessIsTakenOnceReleased) {
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, L"Global\\Lock"));
    os::UniqueKernelHandle ready = readyEvent("Global\\Owning");
    os::UniqueKernelHandle release = createEvent(L"Global\\Release", true, false);
    ChildProcess& child = machine.startChild("HoldNamedMutex", {"Global\\Lock", "Global\\Owning", "release-on:Global\\Release"});
    awaitReady(ready);
    // Times out while the child owns the mutex.
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_TIMEOUT);
    ASSERT_TRUE(os::SetEvent(release.get()));
    // The test becomes the owner once the child releases, so the release below succeeds.
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), GENEROUS_MS), os::WAIT_OBJECT_0);
    EXPECT_EQ(exitStatus(child), SIGNALED);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
}

TEST_F(NamedObjectsTest, MutexOfAProcessThatDiedOwningItIsAbandoned) {
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, L"Global\\Orphan"));
    os::UniqueKernelHandle ready = readyEvent("Global\\Owning");
    ChildProcess& child = machine.startChild("HoldNamedMutex", {"Global\\Orphan", "Global\\Owning", "die"});
    awaitReady(ready);
    EXPECT_EQ(exitStatus(child), SIGNALED);
    // The first wait after the owner died reports WAIT_ABANDONED_0 and gives the test ownership,
    // which must be released.
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), GENEROUS_MS), os::WAIT_ABANDONED_0);
    ASSERT_TRUE(os::ReleaseMutex(mutex.get()));
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_OBJECT_0) << "abandonment is reported once";
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
}

TEST_F(NamedObjectsTest, HandlesOfOneProcessShareTheMutexAndItsOwner) {
    // Created owned. The second create on the same name opens the same mutex and does not add
    // ownership.
    os::UniqueKernelHandle first(os::CreateMutexW(nullptr, os::TRUE, L"Local\\Instance"));
    ASSERT_TRUE(first);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
    os::UniqueKernelHandle second(os::CreateMutexW(nullptr, os::TRUE, L"Local\\Instance"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS);
    // The owner re-enters through the other handle; the second call did not take it once more.
    EXPECT_EQ(os::WaitForSingleObject(second.get(), 0), os::WAIT_OBJECT_0);
    auto otherThread = std::async(std::launch::async, [&] { return os::WaitForSingleObject(second.get(), 0); });
    EXPECT_EQ(otherThread.get(), os::WAIT_TIMEOUT);
    EXPECT_TRUE(os::ReleaseMutex(first.get()));
    EXPECT_TRUE(os::ReleaseMutex(second.get()));
    EXPECT_FALSE(os::ReleaseMutex(first.get()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_OWNER);
}

TEST_F(NamedObjectsTest, ThreadThatEndsOwningANamedMutexAbandonsIt) {
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, L"Global\\ThreadOwned"));
    // get() returns only after the thread has ended while owning the mutex. The test thread's next
    // wait then reports WAIT_ABANDONED_0 and makes it the owner.
    std::async(std::launch::async, [&] { ASSERT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_OBJECT_0); }).get();
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_ABANDONED_0);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
}

}  // namespace
