// Named events and mutexes shared by the processes of a machine. The other processes are child
// functions of this test program; they tell the test where they are through named events, and their
// exit status says what they saw.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "os/Errors.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/TestMachine.h"

namespace {

using os::DWORD;
using testsupport::ChildProcess;
using testsupport::TestMachine;

// Bound on every wait in the test and its children, so a lost signal fails the test instead of
// hanging it.
constexpr DWORD GENEROUS_MS = 20000;

// Exit statuses of the children.
constexpr int SIGNALED = 0;
constexpr int TIMED_OUT = 1;
constexpr int NOT_FOUND = 2;
// FAILED covers every other outcome, abandoned waits and failed opens included, so a timeout or a
// missing name stays distinct from everything else.
constexpr int FAILED = 3;

// Child arguments arrive as UTF-8 strings while the os layer takes wide names.
std::wstring wide(const std::string& text) { return os::utf8ToWide(text); }

// Auto-reset and unset unless asked; callers read GetLastError right after it, where ERROR_SUCCESS
// means the name was new and ERROR_ALREADY_EXISTS that an existing event was opened.
os::UniqueKernelHandle createEvent(const std::wstring& name, bool manualReset = false, bool initialState = false) {
    return os::UniqueKernelHandle(os::CreateEventW(nullptr, manualReset, initialState, name.c_str()));
}

// WAIT_ABANDONED_0 and WAIT_FAILED both fall into the default and become FAILED.
int statusOfWait(DWORD result) {
    switch (result) {
    case os::WAIT_OBJECT_0: return SIGNALED;
    case os::WAIT_TIMEOUT: return TIMED_OUT;
    default: return FAILED;
    }
}

// Sets the test's manual-reset event `ready` (made by the test before the child starts).
bool tellReady(const std::string& ready) {
    // EVENT_MODIFY_STATE is enough for SetEvent; false when no event has that name, which the
    // children turn into FAILED.
    os::UniqueKernelHandle event(os::OpenEventW(os::EVENT_MODIFY_STATE, os::FALSE, wide(ready).c_str()));
    return event && os::SetEvent(event.get());
}

// Arguments: event name, ready event. Waits for the event.
KWZ_CHILD_MAIN(WaitForNamedEvent) {
    // Opens rather than creates, so a missing name yields NOT_FOUND instead of making a new event.
    os::UniqueKernelHandle event(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, wide(arguments.at(0)).c_str()));
    if (!event) return os::GetLastError() == os::ERROR_FILE_NOT_FOUND ? NOT_FOUND : FAILED;
    // Ready is told only after the open, so the test signals an event the child already holds; an
    // auto-reset signal stays set until a wait takes it, so the gap before the wait loses nothing.
    if (!tellReady(arguments.at(1))) return FAILED;
    return statusOfWait(os::WaitForSingleObject(event.get(), GENEROUS_MS));
}

// Arguments: session, event name. Whether the event can be opened from that session.
KWZ_CHILD_MAIN(OpenEventInSession) {
    // Set before the open so the name is looked up as from that session; this runs in a child
    // process of its own.
    setenv("OSLAYER_SESSION", arguments.at(0).c_str(), 1);
    os::UniqueKernelHandle event(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, wide(arguments.at(1)).c_str()));
    // SIGNALED doubles here as opened.
    if (event) return SIGNALED;
    return os::GetLastError() == os::ERROR_FILE_NOT_FOUND ? NOT_FOUND : FAILED;
}

// Arguments: mutex name, ready event, and what to do once owning it: "die" ends the process without
// releasing it; "release-on:EVENT" releases it when EVENT is set.
KWZ_CHILD_MAIN(HoldNamedMutex) {
    // Created without initial ownership and then taken by a wait, because the test has already
    // made the mutex and asking for ownership when creating an existing mutex does not grant it.
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, wide(arguments.at(0)).c_str()));
    if (!mutex || os::WaitForSingleObject(mutex.get(), GENEROUS_MS) != os::WAIT_OBJECT_0) return FAILED;
    if (!tellReady(arguments.at(1))) return FAILED;
    const std::string then = arguments.at(2);
    // std::_Exit ends the process at once without running destructors, so the handle is never
    // closed and ReleaseMutex never runs: the process dies as owner.
    if (then == "die") std::_Exit(SIGNALED);
    // For "release-on:Global\\Release" this gives "Global\\Release"; with no colon, find returns
    // npos, npos + 1 wraps to 0 and the whole text is taken.
    const std::string releaseOn = then.substr(then.find(':') + 1);
    os::UniqueKernelHandle release(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, wide(releaseOn).c_str()));
    if (!release || os::WaitForSingleObject(release.get(), GENEROUS_MS) != os::WAIT_OBJECT_0) return FAILED;
    // Released on the thread that took it, which ReleaseMutex requires.
    return os::ReleaseMutex(mutex.get()) ? SIGNALED : FAILED;
}

// Each test gets a fresh TestMachine, so names such as Global\Owning can recur between tests.
class NamedObjectsTest : public ::testing::Test {
protected:
    // A manual-reset event a child sets once it is ready, and the test's wait for it.
    os::UniqueKernelHandle readyEvent(const std::string& name) { return createEvent(wide(name), true, false); }
    static void awaitReady(const os::UniqueKernelHandle& ready) {
        ASSERT_EQ(os::WaitForSingleObject(ready.get(), GENEROUS_MS), os::WAIT_OBJECT_0) << "the child never got ready";
    }
    // A child that has not ended within PROCESS_TIMEOUT gives -1, which matches none of the child
    // statuses.
    static int exitStatus(ChildProcess& child) {
        std::optional<int> status = child.wait(TestMachine::PROCESS_TIMEOUT);
        return status.value_or(-1);
    }

    TestMachine machine;
};

TEST_F(NamedObjectsTest, EventSetInOneProcessWakesAWaiterInAnother) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Wake");
    ASSERT_TRUE(event);
    // ERROR_SUCCESS after the create shows the name was new.
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
    os::UniqueKernelHandle ready = readyEvent("Global\\Ready");
    ChildProcess& child = machine.startChild("WaitForNamedEvent", {"Global\\Wake", "Global\\Ready"});
    awaitReady(ready);
    ASSERT_TRUE(os::SetEvent(event.get()));
    EXPECT_EQ(exitStatus(child), SIGNALED);
}

TEST_F(NamedObjectsTest, AutoResetEventLetsOneWaiterOfTheMachineThroughPerSignal) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Turn");
    os::UniqueKernelHandle readyA = readyEvent("Global\\ReadyA");
    os::UniqueKernelHandle readyB = readyEvent("Global\\ReadyB");
    ChildProcess& a = machine.startChild("WaitForNamedEvent", {"Global\\Turn", "Global\\ReadyA"});
    ChildProcess& b = machine.startChild("WaitForNamedEvent", {"Global\\Turn", "Global\\ReadyB"});
    awaitReady(readyA);
    awaitReady(readyB);

    ASSERT_TRUE(os::SetEvent(event.get()));
    ChildProcess* first = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + TestMachine::PROCESS_TIMEOUT;
    // Polls both children in 10 ms slices until one ends, since either may take the signal; the
    // deadline keeps the loop bounded.
    while (first == nullptr && std::chrono::steady_clock::now() < deadline) {
        if (a.wait(std::chrono::milliseconds(10))) first = &a;
        else if (b.wait(std::chrono::milliseconds(10))) first = &b;
    }
    ASSERT_NE(first, nullptr) << "no waiter took the signal";
    EXPECT_EQ(exitStatus(*first), SIGNALED);
    ChildProcess& second = first == &a ? b : a;
    // The other child must still be waiting and the event unset, because an auto-reset signal
    // wakes one waiter and is taken by it; the zero-timeout wait would itself take a leftover
    // signal.
    EXPECT_FALSE(second.ended());
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_TIMEOUT) << "the signal was not taken";

    ASSERT_TRUE(os::SetEvent(event.get()));
    EXPECT_EQ(exitStatus(second), SIGNALED);
}

TEST_F(NamedObjectsTest, ManualResetEventStaysSetForEveryProcess) {
    // Manual-reset and set from the start, so each child's wait returns at once; the children run
    // one after another, each with its ready event existing for its run, as tellReady needs.
    os::UniqueKernelHandle event = createEvent(L"Global\\Open", true, true);
    for (const char* ready : {"Global\\R1", "Global\\R2"}) {
        os::UniqueKernelHandle readyHandle = readyEvent(ready);
        ChildProcess& child = machine.startChild("WaitForNamedEvent", {"Global\\Open", ready});
        EXPECT_EQ(exitStatus(child), SIGNALED);
    }
    // Two waits by two processes left the event set.
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_OBJECT_0);
}

TEST_F(NamedObjectsTest, CreatingAnExistingEventOpensItUnchanged) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Kept", false, true);
    // The existing event is returned and the new flags are ignored.
    os::UniqueKernelHandle again = createEvent(L"Global\\Kept", true, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS);
    // Still auto-reset and still set: one wait takes the signal, the next finds none.
    EXPECT_EQ(os::WaitForSingleObject(again.get(), 0), os::WAIT_OBJECT_0);
    // The wait through again took the signal from the same object, so the first handle finds none.
    EXPECT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_TIMEOUT);
}

TEST_F(NamedObjectsTest, AnEventWhoseHandlesAreAllClosedIsMadeAfresh) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Fresh", false, true);
    // This wait takes the initial signal, so the signal seen after re-creation can only come from
    // a new object.
    ASSERT_EQ(os::WaitForSingleObject(event.get(), 0), os::WAIT_OBJECT_0);
    event.reset();
    os::UniqueKernelHandle remade = createEvent(L"Global\\Fresh", false, true);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
    EXPECT_EQ(os::WaitForSingleObject(remade.get(), 0), os::WAIT_OBJECT_0);
    remade.reset();
    // Closing the last handle destroyed the object, so the name no longer opens.
    EXPECT_EQ(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, L"Global\\Fresh"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedObjectsTest, AnotherAccountSharesTheGlobalEvent) {
    os::UniqueKernelHandle event = createEvent(L"Global\\Shared");
    os::UniqueKernelHandle ready = readyEvent("Global\\UserReady");
    // The child runs under another user id, yet reaches the Global name and its ready event.
    ChildProcess& child = machine.startChild("WaitForNamedEvent", {"Global\\Shared", "Global\\UserReady"},
                                             testsupport::NOBODY_UID);
    awaitReady(ready);
    ASSERT_TRUE(os::SetEvent(event.get()));
    EXPECT_EQ(exitStatus(child), SIGNALED);
}

// Read from the cases, the test creates in session 1, where a plain name means Local; session 2
// sees none of session 1's Local names but does see Global ones; in session 0 Local and plain
// names reach the Global object; and a Global name never reaches a Local one.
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
    EXPECT_EQ(os::OpenEventW(os::EVENT_ALL_ACCESS, os::FALSE, L"Global\\NAME"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedObjectsTest, RefusesBadNamesAndNamesOfAnotherKind) {
    // A name held by a mutex is refused to an event with ERROR_INVALID_HANDLE rather than opened.
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, L"Global\\Taken"));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(os::CreateEventW(nullptr, os::FALSE, os::FALSE, L"Global\\Taken"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);

    // An empty name after the prefix and a backslash past the prefix each give ERROR_INVALID_NAME.
    for (const wchar_t* bad : {L"Global\\", L"Local\\", L"Global\\a\\b"}) {
        EXPECT_EQ(os::CreateEventW(nullptr, os::FALSE, os::FALSE, bad), nullptr) << os::wideToUtf8(bad);
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_NAME) << os::wideToUtf8(bad);
    }
    // A name of 261 characters is refused with ERROR_FILENAME_EXCED_RANGE.
    EXPECT_EQ(os::CreateEventW(nullptr, os::FALSE, os::FALSE, std::wstring(261, L'x').c_str()), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(NamedObjectsTest, NamesWithSeparatorsAndDotsStayApart) {
    // Slash, dots and a percent-escaped slash must each name a separate object: only the slash
    // event starts set, so a shared object would make the two waits agree.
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
    // Waiting for all objects when one is named fails with ERROR_NOT_SUPPORTED; waiting for any
    // succeeds with WAIT_OBJECT_0 for the first handle.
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
    // The child owns the mutex, so a zero-timeout wait fails; after the release event it passes to
    // the test, which frees it at the end.
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_TIMEOUT);
    ASSERT_TRUE(os::SetEvent(release.get()));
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
    // The wait that reports abandonment still makes the test the owner, which is why ReleaseMutex
    // succeeds after it.
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), GENEROUS_MS), os::WAIT_ABANDONED_0);
    ASSERT_TRUE(os::ReleaseMutex(mutex.get()));
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_OBJECT_0) << "abandonment is reported once";
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
}

TEST_F(NamedObjectsTest, HandlesOfOneProcessShareTheMutexAndItsOwner) {
    // Created with ownership, so this thread owns it from the first create.
    os::UniqueKernelHandle first(os::CreateMutexW(nullptr, os::TRUE, L"Local\\Instance"));
    ASSERT_TRUE(first);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
    os::UniqueKernelHandle second(os::CreateMutexW(nullptr, os::TRUE, L"Local\\Instance"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS);
    // The owner re-enters through the other handle; the second call did not take it once more.
    EXPECT_EQ(os::WaitForSingleObject(second.get(), 0), os::WAIT_OBJECT_0);
    // Another thread cannot take a mutex this thread owns, so its zero-timeout wait times out.
    auto otherThread = std::async(std::launch::async, [&] { return os::WaitForSingleObject(second.get(), 0); });
    EXPECT_EQ(otherThread.get(), os::WAIT_TIMEOUT);
    // The ownership count is two, one from the first create and one from the wait above, so two
    // releases free it and a third fails with ERROR_NOT_OWNER.
    EXPECT_TRUE(os::ReleaseMutex(first.get()));
    EXPECT_TRUE(os::ReleaseMutex(second.get()));
    EXPECT_FALSE(os::ReleaseMutex(first.get()));
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_OWNER);
}

TEST_F(NamedObjectsTest, ThreadThatEndsOwningANamedMutexAbandonsIt) {
    os::UniqueKernelHandle mutex(os::CreateMutexW(nullptr, os::FALSE, L"Global\\ThreadOwned"));
    // get() waits for the thread, so it has ended as owner before the check; the test thread then
    // takes the abandoned mutex and releases it.
    std::async(std::launch::async, [&] { ASSERT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_OBJECT_0); }).get();
    EXPECT_EQ(os::WaitForSingleObject(mutex.get(), 0), os::WAIT_ABANDONED_0);
    EXPECT_TRUE(os::ReleaseMutex(mutex.get()));
}

}  // namespace
