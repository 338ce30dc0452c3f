// Threads started through handles: their end seen by a wait, their exit codes, a suspended start,
// and a thread given up on.
#include <gtest/gtest.h>

#include <atomic>

#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Threads.h"
#include "os/Windows.h"
#include "support/TestMachine.h"

namespace {

using os::UniqueKernelHandle;

const os::DWORD TIMEOUT_MS = static_cast<os::DWORD>(testsupport::TestMachine::PROCESS_TIMEOUT.count());

// What a test thread works with: it records its id, waits for `release` and returns `result`.
struct Work {
    UniqueKernelHandle release{os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr)};
    UniqueKernelHandle finished{os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr)};
    std::atomic<os::DWORD> id{0};
    std::atomic<bool> ran{false};
    os::DWORD result = 0;
};

os::DWORD work(void* parameter) {
    auto* w = static_cast<Work*>(parameter);
    w->ran = true;
    w->id = os::GetCurrentThreadId();
    os::WaitForSingleObject(w->release.get(), os::INFINITE);
    os::SetEvent(w->finished.get());
    return w->result;
}

os::DWORD exitCodeOf(os::HANDLE thread) {
    os::DWORD code = 0;
    EXPECT_TRUE(os::GetExitCodeThread(thread, &code)) << os::GetLastError();
    return code;
}

TEST(Threads, AThreadsEndIsWaitedForAndItsResultIsItsExitCode) {
    Work w;
    w.result = 17;
    os::DWORD id = 0;
    UniqueKernelHandle thread(os::CreateThread(nullptr, 0, work, &w, 0, &id));
    ASSERT_TRUE(thread) << os::GetLastError();
    EXPECT_NE(id, os::GetCurrentThreadId());
    EXPECT_EQ(os::WaitForSingleObject(thread.get(), 0), os::WAIT_TIMEOUT);
    EXPECT_EQ(exitCodeOf(thread.get()), os::STILL_ACTIVE);

    os::SetEvent(w.release.get());
    ASSERT_EQ(os::WaitForSingleObject(thread.get(), TIMEOUT_MS), os::WAIT_OBJECT_0);
    EXPECT_EQ(exitCodeOf(thread.get()), 17u);
    EXPECT_EQ(w.id.load(), id);
    // The signal stays: a second wait is satisfied too.
    EXPECT_EQ(os::WaitForSingleObject(thread.get(), 0), os::WAIT_OBJECT_0);
}

TEST(Threads, ASuspendedThreadRunsOnlyOnceResumed) {
    Work w;
    os::SetEvent(w.release.get());
    os::DWORD id = 0;
    UniqueKernelHandle thread(os::CreateThread(nullptr, 0, work, &w, os::CREATE_SUSPENDED, &id));
    ASSERT_TRUE(thread);
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(w.ran.load());
    EXPECT_EQ(exitCodeOf(thread.get()), os::STILL_ACTIVE);

    EXPECT_EQ(os::ResumeThread(thread.get()), 1u);
    ASSERT_EQ(os::WaitForSingleObject(thread.get(), TIMEOUT_MS), os::WAIT_OBJECT_0);
    EXPECT_TRUE(w.ran.load());
    EXPECT_EQ(w.id.load(), id);
    EXPECT_EQ(os::ResumeThread(thread.get()), 0u);
}

TEST(Threads, AThreadGivenUpOnIsSignalledAtOnceAndRunsToItsEndUnseen) {
    Work w;
    w.result = 5;
    UniqueKernelHandle thread(os::CreateThread(nullptr, 0, work, &w, 0, nullptr));
    ASSERT_TRUE(thread);

    ASSERT_TRUE(os::TerminateThread(thread.get(), 0xFFFFFFFF));
    EXPECT_EQ(os::WaitForSingleObject(thread.get(), 0), os::WAIT_OBJECT_0);
    EXPECT_EQ(exitCodeOf(thread.get()), 0xFFFFFFFFu);
    EXPECT_FALSE(os::TerminateThread(thread.get(), 1));
    EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);

    // The thread itself goes on until its function returns; what it returns is dropped. The handle
    // may be closed meanwhile.
    thread.reset();
    os::SetEvent(w.release.get());
    ASSERT_EQ(os::WaitForSingleObject(w.finished.get(), TIMEOUT_MS), os::WAIT_OBJECT_0);
}

TEST(Threads, AThreadGivenUpOnWhileSuspendedNeverRuns) {
    Work w;
    UniqueKernelHandle thread(os::CreateThread(nullptr, 0, work, &w, os::CREATE_SUSPENDED, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_TRUE(os::TerminateThread(thread.get(), 3));
    os::ResumeThread(thread.get());
    EXPECT_EQ(exitCodeOf(thread.get()), 3u);
    EXPECT_FALSE(w.ran.load());
}

// What a thread leaves behind when it ends without tidying up: a mutex it still owns and a window.
struct LeftBehind {
    UniqueKernelHandle mutex{os::CreateMutexW(nullptr, os::FALSE, nullptr)};
    std::atomic<os::HWND> window{nullptr};
};

os::DWORD leaveBehind(void* parameter) {
    auto* left = static_cast<LeftBehind*>(parameter);
    os::WaitForSingleObject(left->mutex.get(), os::INFINITE);
    left->window = os::CreateWindowExW(0, L"LeftBehind", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

// As on Windows, a thread's end is seen only once it is complete: the wait for its handle returns
// with its mutexes abandoned and its windows gone, however late the ending thread gets to them.
TEST(Threads, AThreadsEndIsSeenOnlyOnceItsMutexesAreAbandonedAndItsWindowsGone) {
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &os::DefWindowProcW;
    windowClass.lpszClassName = L"LeftBehind";
    os::RegisterClassW(&windowClass);
    constexpr int ROUNDS = 200;
    for (int round = 0; round < ROUNDS; ++round) {
        LeftBehind left;
        UniqueKernelHandle thread(os::CreateThread(nullptr, 0, leaveBehind, &left, 0, nullptr));
        ASSERT_TRUE(thread) << os::GetLastError();
        ASSERT_EQ(os::WaitForSingleObject(thread.get(), TIMEOUT_MS), os::WAIT_OBJECT_0);
        ASSERT_NE(left.window.load(), nullptr) << "round " << round;
        EXPECT_FALSE(os::IsWindow(left.window.load())) << "round " << round;
        ASSERT_EQ(os::WaitForSingleObject(left.mutex.get(), 0), os::WAIT_ABANDONED_0) << "round " << round;
        os::ReleaseMutex(left.mutex.get());
    }
}

TEST(Threads, HandlesOfOtherKindsAreRefused) {
    UniqueKernelHandle event(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr));
    os::DWORD code = 0;
    EXPECT_FALSE(os::GetExitCodeThread(event.get(), &code));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_EQ(os::ResumeThread(event.get()), 0xFFFFFFFFu);
    EXPECT_FALSE(os::TerminateThread(event.get(), 0));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_EQ(os::CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

}  // namespace
