/*
 * Tests AfxBeginThread. A thread is created suspended, runs its function once it is resumed, and
 * its handle signals when the function returns. recordThread writes the running thread's id and a
 * run count into a Seen shared with the test and returns 17 as the exit code. Seen's fields are
 * atomic because the thread writes them while the test reads them. The tests cover an object kept
 * alive by clearing m_bAutoDelete, an object that deletes itself, and arguments that make
 * AfxBeginThread return no object.
 */
#include "os/WinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/TimeFactor.h"

namespace {

using os::DWORD;

// Scaled by the test support so slower builds get more time; it bounds every wait for a thread to
// end.
const DWORD GENEROUS_MS = testsupport::scaledTimeoutMs(std::chrono::seconds(10));

struct Seen {
    std::atomic<DWORD> threadId{0};
    std::atomic<int> runs{0};
};

os::UINT recordThread(void* parameter) {
    Seen& seen = *static_cast<Seen*>(parameter);
    seen.threadId = os::GetCurrentThreadId();
    ++seen.runs;
    return 17;
}

TEST(AfxBeginThread, AThreadRunsItsFunctionOnceItIsResumedAndItsHandleSignalsItsEnd) {
    Seen seen;
    // CREATE_SUSPENDED holds the thread so the test can check that nothing ran before
    // ResumeThread.
    os::CWinThread* thread = os::AfxBeginThread(&recordThread, &seen, os::THREAD_PRIORITY_NORMAL, 0, os::CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr) << os::GetLastError();
    // The object outlives the thread, so its handle can be waited on after the end.
    thread->m_bAutoDelete = os::FALSE;
    // A zero-millisecond wait only polls; the handle is not signalled while the thread has not
    // run.
    EXPECT_EQ(os::WaitForSingleObject(thread->m_hThread, 0), os::WAIT_TIMEOUT);
    EXPECT_EQ(seen.runs, 0);

    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(thread->ResumeThread(), 1u);
    ASSERT_EQ(os::WaitForSingleObject(thread->m_hThread, GENEROUS_MS), os::WAIT_OBJECT_0);

    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.threadId, thread->m_nThreadID);
    EXPECT_NE(thread->m_nThreadID, os::GetCurrentThreadId());
    DWORD exitCode = 0;
    ASSERT_TRUE(os::GetExitCodeThread(thread->m_hThread, &exitCode));
    EXPECT_EQ(exitCode, 17u);
    // m_bAutoDelete was cleared, so deleting the object falls to the test.
    delete thread;
}

TEST(AfxBeginThread, AThreadThatDeletesItsObjectCanBeWaitedOnThroughACopyOfItsHandle) {
    Seen seen;
    os::CWinThread* thread = os::AfxBeginThread(&recordThread, &seen, os::THREAD_PRIORITY_NORMAL, 0, os::CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->m_bAutoDelete);
    os::HANDLE copy = nullptr;
    // The copy is a separate handle to the same thread, owned by UniqueKernelHandle, so it can
    // still be waited on after the object is gone.
    ASSERT_TRUE(os::DuplicateHandle(os::GetCurrentProcess(), thread->m_hThread, os::GetCurrentProcess(), &copy, 0,
                                    os::FALSE, os::DUPLICATE_SAME_ACCESS));
    const os::UniqueKernelHandle ended(copy);

    // From here on the object is the thread's, and gone with it (the sanitizer build reports a leak).
    thread->ResumeThread();
    ASSERT_EQ(os::WaitForSingleObject(ended.get(), GENEROUS_MS), os::WAIT_OBJECT_0);
    EXPECT_EQ(seen.runs, 1);
}

struct Refusal {
    const char* what;
    os::AFX_THREADPROC procedure;
    int priority;
    DWORD flags;
};

TEST(AfxBeginThread, AThreadThatCannotStartGivesNoObject) {
    const Refusal refusals[] = {
        {"no function", nullptr, os::THREAD_PRIORITY_NORMAL, 0},
        {"a priority the host does not give", &recordThread, 2, 0},
        {"an unknown flag", &recordThread, os::THREAD_PRIORITY_NORMAL, 0x00010000},
    };
    for (const Refusal& refusal : refusals) {
        Seen seen;
        // Cleared first, so the check below sees an error set by the refused call itself.
        os::SetLastError(0);
        EXPECT_EQ(os::AfxBeginThread(refusal.procedure, &seen, refusal.priority, 0, refusal.flags), nullptr)
            << refusal.what;
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER) << refusal.what;
        // A refused call never ran the function, so no object is left and nothing was recorded.
        EXPECT_EQ(seen.runs, 0) << refusal.what;
    }
}

}  // namespace
