/*
 * Checks the message layer's queue rules through RecordedWindow. Each test creates windows on the
 * test thread and posts, sends or broadcasts messages. It then drains the queue with
 * pumpWaitingMessages, GetMessageW or PeekMessageW and compares the recorded ids, their order, the
 * threads they ran on, return values and last-error codes. Cross-thread cases run the other thread
 * through std::async and wait for it before draining, so every post is already queued when the
 * pump starts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <thread>

#include "oslayer/windows/RecordedWindow.h"
#include "os/Errors.h"
#include "os/System.h"
#include "os/Windows.h"
#include "base/DesktopEntry.h"

namespace {

using windowtests::pumpWaitingMessages;
using windowtests::RecordedWindow;

TEST(Messages, PostedFromAnotherThreadArriveInOrderOnTheWindowsThread) {
    RecordedWindow window;
    const os::HWND handle = window.handle();
    // The trailing get() blocks until the three posts are done, so the pump below finds all of
    // them queued.
    std::async(std::launch::async, [handle] {
        for (os::UINT i = 1; i <= 3; ++i) os::PostMessageW(handle, os::WM_USER + i, i, 0);
    }).get();
    pumpWaitingMessages();
    // The filter is needed because the record also holds the messages the window got while being
    // created.
    EXPECT_EQ(window.messages({os::WM_USER + 1, os::WM_USER + 2, os::WM_USER + 3}),
              (std::vector<os::UINT>{os::WM_USER + 1, os::WM_USER + 2, os::WM_USER + 3}));
    // Every record must show the test thread, including the creation messages and the messages
    // that another thread posted.
    for (const windowtests::Received& r : window.received()) EXPECT_EQ(r.threadId, os::GetCurrentThreadId());
}

TEST(Messages, ADestroyedWindowsQueuedMessagesAreDroppedAndNoMoreArePosted) {
    RecordedWindow other;
    auto* window = new RecordedWindow;
    const os::HWND gone = window->handle();
    ASSERT_TRUE(os::PostMessageW(gone, os::WM_USER + 1, 0, 0));
    ASSERT_TRUE(os::PostMessageW(other.handle(), os::WM_USER + 2, 0, 0));
    // WM_USER + 1 is still queued for this window when it is destroyed.
    delete window;  // destroys it
    EXPECT_FALSE(os::IsWindow(gone));
    EXPECT_FALSE(os::PostMessageW(gone, os::WM_USER + 3, 0, 0));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_WINDOW_HANDLE);
    // Two messages were queued, but only the one for `other` may be dispatched; the destroyed
    // window's message must be dropped.
    EXPECT_EQ(pumpWaitingMessages(), 1);
    EXPECT_EQ(other.count(os::WM_USER + 2), 1);
}

TEST(Messages, SendMessageServesOnlyTheCallingThreadsWindows) {
    RecordedWindow window;
    // The error is cleared first, so a stale value cannot satisfy a later check.
    os::SetLastError(0);
    // A send from the window's own thread runs the procedure directly. WM_SETTEXT then falls
    // through to DefWindowProcW, whose result is expected to be TRUE.
    EXPECT_EQ(os::SendMessageW(window.handle(), os::WM_SETTEXT, 0, reinterpret_cast<os::LPARAM>(L"sent")), os::TRUE);
    EXPECT_EQ(window.count(os::WM_SETTEXT), 1);
    const os::HWND handle = window.handle();
    auto fromOtherThread = std::async(std::launch::async, [handle] {
        const os::LRESULT result = os::SendMessageW(handle, os::WM_USER, 0, 0);
        return std::make_pair(result, os::GetLastError());
    }).get();
    // A send from another thread is expected to fail with 0 and ERROR_NOT_SUPPORTED, and it must
    // leave nothing in the record.
    EXPECT_EQ(fromOtherThread.first, 0);
    EXPECT_EQ(fromOtherThread.second, os::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(window.count(os::WM_USER), 0);
}

TEST(Messages, QuitComesAfterThePostedMessages) {
    RecordedWindow window;
    os::PostMessageW(window.handle(), os::WM_USER, 0, 0);
    // The quit is requested between the two posts, yet both posts must be received before WM_QUIT.
    os::PostQuitMessage(7);
    os::PostMessageW(window.handle(), os::WM_USER + 1, 0, 0);
    os::MSG message{};
    std::vector<os::UINT> order;
    while (os::GetMessageW(&message, nullptr, 0, 0) > 0) order.push_back(message.message);
    EXPECT_EQ(order, (std::vector<os::UINT>{os::WM_USER, os::WM_USER + 1}));
    EXPECT_EQ(message.message, os::WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
}

TEST(Messages, PeekWithoutRemovingLeavesTheMessageAndFiltersSelect) {
    RecordedWindow first, second;
    os::PostMessageW(first.handle(), os::WM_USER + 1, 0, 0);
    os::PostMessageW(second.handle(), os::WM_USER + 2, 0, 0);
    // Queue is now: WM_USER + 1 for first, WM_USER + 2 for second, then WM_APP with no window.
    os::PostMessageW(nullptr, os::WM_APP, 0, 0);
    os::MSG message{};
    // PM_NOREMOVE shows the head of the queue but leaves it in place.
    ASSERT_TRUE(os::PeekMessageW(&message, nullptr, 0, 0, os::PM_NOREMOVE));
    EXPECT_EQ(message.message, os::WM_USER + 1);
    // A window filter skips the head and removes second's message.
    ASSERT_TRUE(os::PeekMessageW(&message, second.handle(), 0, 0, os::PM_REMOVE));
    EXPECT_EQ(message.message, os::WM_USER + 2);
    // A handle of -1 selects only the messages that have no window, here WM_APP.
    const os::HWND threadOnly = reinterpret_cast<os::HWND>(static_cast<std::intptr_t>(-1));
    ASSERT_TRUE(os::PeekMessageW(&message, threadOnly, 0, 0, os::PM_REMOVE));
    EXPECT_EQ(message.message, os::WM_APP);
    // The only WM_APP message is already gone, so the range finds nothing.
    EXPECT_FALSE(os::PeekMessageW(&message, nullptr, os::WM_APP, os::WM_APP, os::PM_REMOVE));
    // The range WM_USER..WM_USER + 1 takes the message that PM_NOREMOVE left in place; after that
    // the queue must be empty.
    ASSERT_TRUE(os::PeekMessageW(&message, nullptr, os::WM_USER, os::WM_USER + 1, os::PM_REMOVE));
    EXPECT_EQ(message.message, os::WM_USER + 1);
    EXPECT_FALSE(os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE));
}

TEST(Messages, ThreadMessagesReachAThreadWithAQueue) {
    std::promise<os::DWORD> ready;
    auto receiver = std::async(std::launch::async, [&ready] {
        os::MSG message{};
        // The thread gets its queue before it publishes its id, so the post below cannot arrive
        // before the queue exists.
        os::PeekMessageW(&message, nullptr, 0, 0, os::PM_NOREMOVE);  // the thread's queue from here on
        ready.set_value(os::GetCurrentThreadId());
        os::GetMessageW(&message, nullptr, 0, 0);
        return message;
    });
    const os::DWORD thread = ready.get_future().get();
    EXPECT_TRUE(os::PostThreadMessageW(thread, os::WM_APP + 5, 42, 0));
    const os::MSG received = receiver.get();
    EXPECT_EQ(received.hwnd, nullptr);
    EXPECT_EQ(received.message, os::WM_APP + 5);
    EXPECT_EQ(received.wParam, 42u);

    // receiver.get() has returned, so the thread is gone and posting to its id must fail.
    EXPECT_FALSE(os::PostThreadMessageW(thread, os::WM_APP, 0, 0));  // that thread has ended
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_THREAD_ID);
}

TEST(Messages, ABroadcastReachesEveryTopLevelWindowOnly) {
    RecordedWindow first, second;
    RecordedWindow::Options childOptions;
    childOptions.style = os::WS_CHILD;
    childOptions.parent = first.handle();
    // A WS_CHILD window under `first`, used to show that a broadcast skips children.
    RecordedWindow child(childOptions);
    const os::WPARAM SPI_SETWORKAREA = 0x002F;
    // SPI_SETWORKAREA travels only as the wParam; the test checks where the message lands, not
    // what it says.
    ASSERT_TRUE(os::PostMessageW(os::HWND_BROADCAST, os::WM_SETTINGCHANGE, SPI_SETWORKAREA, 0));
    pumpWaitingMessages();
    EXPECT_EQ(first.count(os::WM_SETTINGCHANGE), 1);
    EXPECT_EQ(second.count(os::WM_SETTINGCHANGE), 1);
    EXPECT_EQ(child.count(os::WM_SETTINGCHANGE), 0);
}

TEST(Messages, HandlesCarryTheProcessIdAndAreNeverReused) {
    std::uintptr_t last = 0;
    for (int i = 0; i < 3; ++i) {
        RecordedWindow window;
        const auto value = reinterpret_cast<std::uintptr_t>(window.handle());
        // The process id is in the high 32 bits; for process 1234, value >> 32 == 1234.
        EXPECT_EQ(value >> 32, os::GetCurrentProcessId());
        // The values must rise strictly even though each window is destroyed before the next is
        // made, so a freed handle is never given out again.
        EXPECT_GT(value, last);
        last = value;
    }
}

TEST(Messages, AJoinedDescriptorIsServedWhileTheThreadWaits) {
    RecordedWindow window;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const os::HWND handle = window.handle();
    // The callback runs inside the message wait when the read end becomes readable. It reads one
    // byte and posts WM_USER plus that byte, so the byte 7 yields WM_USER + 7.
    os::detail::watchDuringMessageWait(fds[0], [fd = fds[0], handle] {
        char byte = 0;
        ASSERT_EQ(read(fd, &byte, 1), 1);
        os::detail::postToWindow(handle, os::WM_USER + byte, 0, 0);
    });
    auto writer = std::async(std::launch::async, [fd = fds[1]] { return write(fd, "\x07", 1); });
    os::MSG message{};
    ASSERT_EQ(os::GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, os::WM_USER + 7);
    EXPECT_EQ(message.hwnd, handle);
    EXPECT_EQ(writer.get(), 1);
    // Watching stops before the descriptors are closed, so the wait never polls a closed
    // descriptor.
    os::detail::stopWatchingDuringMessageWait(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

TEST(Messages, PostedMessagesCarryTheCursorPosition) {
    RecordedWindow window;
    // A posted message is expected to carry the cursor position set here, not a position read when
    // the message is taken from the queue.
    os::detail::setCursorPosition(os::POINT{12, 34});
    os::POINT cursor{};
    ASSERT_TRUE(os::GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 12);
    EXPECT_EQ(cursor.y, 34);
    os::PostMessageW(window.handle(), os::WM_USER, 0, 0);
    os::MSG message{};
    ASSERT_TRUE(os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE));
    EXPECT_EQ(message.pt.x, 12);
    EXPECT_EQ(message.pt.y, 34);
}

}  // namespace
