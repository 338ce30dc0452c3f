/*
 * Drives the emulated window timers under a manual clock and checks when WM_TIMER reaches a
 * RecordedWindow. The Timers fixture sets a manual clock at 0 in SetUp and returns to the host
 * clock in TearDown. Each test therefore moves time only through advanceManualClock, then pumps
 * the queue so that due timers become messages. Cases cover missed periods folding into one
 * message, the period cap, ordering behind posted messages, killing and replacing timers, setting
 * a timer from another thread, and waking a blocked GetMessageW. TimerWait runs on the host clock
 * and measures thread CPU time to show that a waiting thread sleeps.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <future>
#include <thread>

#include "oslayer/windows/RecordedWindow.h"
#include "os/Errors.h"
#include "os/System.h"
#include "os/TestClock.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "support/TimeFactor.h"

namespace {

using windowtests::pumpWaitingMessages;
using windowtests::RecordedWindow;

// SetTimer returns this id on success, and each WM_TIMER carries it in wParam.
constexpr os::UINT_PTR TIMER_ID = 2;
constexpr os::UINT PERIOD_MS = 2000;

class Timers : public ::testing::Test {
protected:
    // Every test starts at tick 0; TearDown restores the host clock so that TimerWait, which uses
    // real time, is unaffected.
    void SetUp() override { os::useManualClock(0); }
    void TearDown() override { os::useHostClock(); }
};

TEST_F(Timers, FireOncePerDeliveryHoweverFarTheClockJumps) {
    struct Case {
        const char* name;
        std::vector<os::DWORD> steps;  // clock moves, each followed by pumping the queue
        // Worked cases: with steps {2500, 1600} the timer is due at 2500 and delivered there,
        // which restarts the period, and 1600 more falls short of 2000, giving 1 message. With
        // {2500, 2000} the second step runs the period out again, giving 2. A single 6000 jump
        // covers three periods but still yields one message.
        int expectedTimers;
    } cases[] = {
        {"three steps of a period", {2000, 2000, 2000}, 3},
        {"one jump of three periods", {6000}, 1},
        {"short of the period", {1999}, 0},
        {"the period restarts at delivery", {2500, 1600}, 1},
        {"and runs out again after it", {2500, 2000}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedWindow window;
        // When a window is given, SetTimer returns the caller's id rather than a new one.
        ASSERT_EQ(os::SetTimer(window.handle(), TIMER_ID, PERIOD_MS, nullptr), TIMER_ID);
        for (os::DWORD step : c.steps) {
            os::advanceManualClock(step);
            // Pumping after each step matters, because delivery is the point from which the next
            // period is counted.
            pumpWaitingMessages();
        }
        EXPECT_EQ(window.count(os::WM_TIMER), c.expectedTimers);
        for (const windowtests::Received& r : window.received()) {
            if (r.message == os::WM_TIMER) {
                EXPECT_EQ(r.wParam, TIMER_ID);
            }
        }
    }
}

TEST_F(Timers, APeriodAboveTheMaximumRunsForTheMaximum) {
    RecordedWindow window;
    // 0xFFFFFFFF is above USER_TIMER_MAXIMUM, so the period is cut to the maximum. One millisecond
    // short gives nothing, and the next millisecond fires.
    ASSERT_EQ(os::SetTimer(window.handle(), TIMER_ID, 0xFFFFFFFFu, nullptr), TIMER_ID);
    os::advanceManualClock(os::USER_TIMER_MAXIMUM - 1);
    pumpWaitingMessages();
    EXPECT_EQ(window.count(os::WM_TIMER), 0);
    os::advanceManualClock(1);
    pumpWaitingMessages();
    EXPECT_EQ(window.count(os::WM_TIMER), 1);
}

TEST_F(Timers, PostedMessagesGoBeforeADueTimer) {
    RecordedWindow window;
    ASSERT_NE(os::SetTimer(window.handle(), TIMER_ID, PERIOD_MS, nullptr), 0u);
    // The timer is already due before the two posts, yet it is dispatched after both, because
    // posted messages leave the queue first.
    os::advanceManualClock(PERIOD_MS);
    ASSERT_TRUE(os::PostMessageW(window.handle(), os::WM_USER + 1, 0, 0));
    ASSERT_TRUE(os::PostMessageW(window.handle(), os::WM_USER + 2, 0, 0));
    pumpWaitingMessages();
    // messages() with a filter gives the recorded order of just these three messages.
    EXPECT_EQ(window.messages({os::WM_USER + 1, os::WM_USER + 2, os::WM_TIMER}),
              (std::vector<os::UINT>{os::WM_USER + 1, os::WM_USER + 2, os::WM_TIMER}));
}

TEST_F(Timers, AKilledTimersPendingMessageIsNotDelivered) {
    RecordedWindow window;
    ASSERT_NE(os::SetTimer(window.handle(), TIMER_ID, PERIOD_MS, nullptr), 0u);
    os::advanceManualClock(PERIOD_MS);
    os::MSG pending{};
    // PM_NOREMOVE looks at the due WM_TIMER without taking it, which proves the message was
    // pending before KillTimer.
    ASSERT_TRUE(os::PeekMessageW(&pending, nullptr, 0, 0, os::PM_NOREMOVE));
    EXPECT_EQ(pending.message, os::WM_TIMER);
    EXPECT_TRUE(os::KillTimer(window.handle(), TIMER_ID));
    // pumpWaitingMessages returns the number of messages dispatched, and 0 shows that the pending
    // WM_TIMER went with the timer.
    EXPECT_EQ(pumpWaitingMessages(), 0);
    EXPECT_EQ(window.count(os::WM_TIMER), 0);
    // The timer no longer exists, so a second kill fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(os::KillTimer(window.handle(), TIMER_ID));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST_F(Timers, TheSameIdReplacesTheTimerAndItsPeriod) {
    RecordedWindow window;
    ASSERT_EQ(os::SetTimer(window.handle(), TIMER_ID, PERIOD_MS, nullptr), TIMER_ID);
    os::advanceManualClock(1500);
    // Setting the same id again at 1500 ms replaces the timer, and its 5000 ms count starts from
    // here, so it is due at 6500.
    ASSERT_EQ(os::SetTimer(window.handle(), TIMER_ID, 5000, nullptr), TIMER_ID);
    os::advanceManualClock(1000);  // the first period would have run out here
    EXPECT_EQ(pumpWaitingMessages(), 0);
    // 1500 + 1000 + 4000 = 6500, exactly the new period after the replacement.
    os::advanceManualClock(4000);
    pumpWaitingMessages();
    EXPECT_EQ(window.count(os::WM_TIMER), 1);
}

TEST_F(Timers, ATimerSetFromAnotherThreadFiresOnTheWindowsThread) {
    RecordedWindow window;
    const os::HWND handle = window.handle();
    // get() waits for the other thread's SetTimer to finish before the clock moves.
    const os::UINT_PTR set =
        std::async(std::launch::async, [handle] { return os::SetTimer(handle, TIMER_ID, PERIOD_MS, nullptr); }).get();
    EXPECT_EQ(set, TIMER_ID);
    os::advanceManualClock(PERIOD_MS);
    pumpWaitingMessages();
    ASSERT_EQ(window.count(os::WM_TIMER), 1);
    // Every message was dispatched on this thread, which owns the window, and not on the thread
    // that set the timer.
    for (const windowtests::Received& r : window.received()) EXPECT_EQ(r.threadId, os::GetCurrentThreadId());
}

TEST_F(Timers, MovingTheClockWakesAThreadWaitingForMessages) {
    std::promise<os::HWND> created;
    auto waiter = std::async(std::launch::async, [&created] {
        RecordedWindow window;
        os::SetTimer(window.handle(), TIMER_ID, PERIOD_MS, nullptr);
        // The window and its timer exist before the main thread moves the clock; an advance before
        // SetTimer would leave the timer 2000 ms from due, so the waiter would never wake.
        created.set_value(window.handle());
        os::MSG message{};
        os::GetMessageW(&message, nullptr, 0, 0);
        return message.message;
    });
    created.get_future().wait();
    os::advanceManualClock(PERIOD_MS);
    // A bounded wait, so a waiter that never wakes fails the test instead of hanging it.
    ASSERT_EQ(waiter.wait_for(testsupport::scaledDeadline(std::chrono::seconds(30))), std::future_status::ready);
    EXPECT_EQ(waiter.get(), os::WM_TIMER);
}

TEST_F(Timers, GetTickCountFollowsTheManualClock) {
    // Resets the manual clock to 1000, replacing the fixture's 0; 1000 + 2500 gives 3500.
    os::useManualClock(1000);
    EXPECT_EQ(os::GetTickCount(), 1000u);
    os::advanceManualClock(2500);
    EXPECT_EQ(os::GetTickCount(), 3500u);
}

TEST_F(Timers, FailuresAreReported) {
    RecordedWindow window;
    // Exactly one SetTimer fails, returning 0 with ERROR_NOT_ENOUGH_MEMORY; the following call
    // succeeds.
    os::failNextTimers(1);
    EXPECT_EQ(os::SetTimer(window.handle(), TIMER_ID, PERIOD_MS, nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(os::SetTimer(window.handle(), TIMER_ID, PERIOD_MS, nullptr), TIMER_ID);  // only the one failed

    // A null window gets ERROR_INVALID_PARAMETER, while a destroyed window gets
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(os::SetTimer(nullptr, TIMER_ID, PERIOD_MS, nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    const os::HWND gone = window.handle();
    os::DestroyWindow(gone);
    EXPECT_EQ(os::SetTimer(gone, TIMER_ID, PERIOD_MS, nullptr), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(os::KillTimer(gone, TIMER_ID));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_WINDOW_HANDLE);
}

// CPU time used by the calling thread, in milliseconds: seconds times 1000 plus nanoseconds over
// 1e6, so 1 s and 500000000 ns gives 1500.0.
double threadCpuMilliseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

// On the host's clock: a thread that waits a second for its timer sleeps through it.
TEST(TimerWait, AWaitingThreadUsesNoCpu) {
    RecordedWindow window;
    ASSERT_NE(os::SetTimer(window.handle(), TIMER_ID, 1000, nullptr), 0u);
    const os::DWORD start = os::GetTickCount();
    const double cpuBefore = threadCpuMilliseconds();
    os::MSG message{};
    ASSERT_EQ(os::GetMessageW(&message, nullptr, 0, 0), 1);
    const double cpuUsed = threadCpuMilliseconds() - cpuBefore;
    EXPECT_EQ(message.message, os::WM_TIMER);
    // 990 allows 10 ms of slack under the 1000 ms period.
    EXPECT_GE(os::GetTickCount() - start, 990u);
    // Less than 20 ms of CPU across a wait of about a second means the thread blocked rather than
    // polled.
    EXPECT_LT(cpuUsed, 20.0);
}

}  // namespace
