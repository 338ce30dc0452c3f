/*
 * Checks the window state the emulated layer keeps: visibility, minimizing and foreground set by
 * ShowWindow, the hand-over of activation and focus, placement and frame arithmetic, title text,
 * enabled state and window longs. Each test reads the state back through query calls and counts
 * the messages a RecordedWindow received, to show which changes notify the window. When another
 * thread moves the foreground, the notifications arrive through the receiving thread's queue and
 * show up only after pumpWaitingMessages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "oslayer/windows/RecordedWindow.h"
#include "os/Errors.h"
#include "os/Windows.h"

namespace {

using windowtests::pumpWaitingMessages;
using windowtests::RecordedWindow;

TEST(WindowState, ShowCommandsSetVisibilityMinimizingAndActivation) {
    struct Case {
        const char* name;
        int command;
        bool visible, iconic, active;
    } cases[] = {
        {"SW_HIDE", os::SW_HIDE, false, false, false},
        {"SW_SHOWNORMAL", os::SW_SHOWNORMAL, true, false, true},
        {"SW_SHOWMINIMIZED", os::SW_SHOWMINIMIZED, true, true, true},
        {"SW_SHOW", os::SW_SHOW, true, false, true},
        {"SW_MINIMIZE", os::SW_MINIMIZE, true, true, false},
        {"SW_SHOWNA", os::SW_SHOWNA, true, false, false},
        {"SW_SHOWNOACTIVATE", os::SW_SHOWNOACTIVATE, true, false, false},
        {"SW_RESTORE", os::SW_RESTORE, true, false, true},
    };
    // Each case starts from a new, hidden window, so ShowWindow, which returns the earlier
    // visibility, gives false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedWindow window;
        EXPECT_FALSE(os::ShowWindow(window.handle(), c.command));  // was hidden
        EXPECT_EQ(os::IsWindowVisible(window.handle()) != 0, c.visible);
        EXPECT_EQ(os::IsIconic(window.handle()) != 0, c.iconic);
        EXPECT_EQ(os::GetForegroundWindow() == window.handle(), c.active);
        // WM_SHOWWINDOW comes only when the window becomes visible, so SW_HIDE on a window that is
        // already hidden gets none.
        EXPECT_EQ(window.count(os::WM_SHOWWINDOW), c.visible ? 1 : 0);
    }
    RecordedWindow window;
    // A show command the layer does not accept fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(os::ShowWindow(window.handle(), 3));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST(WindowState, MinimizingThenRestoringKeepsTheWindowShown) {
    RecordedWindow window;
    os::ShowWindow(window.handle(), os::SW_SHOWNORMAL);
    // Returns true because the window was visible. Minimizing leaves no foreground window, and
    // restoring gives the foreground back.
    EXPECT_TRUE(os::ShowWindow(window.handle(), os::SW_MINIMIZE));
    EXPECT_TRUE(os::IsIconic(window.handle()));
    EXPECT_EQ(os::GetForegroundWindow(), nullptr);
    EXPECT_TRUE(os::ShowWindow(window.handle(), os::SW_RESTORE));
    EXPECT_FALSE(os::IsIconic(window.handle()));
    EXPECT_EQ(os::GetForegroundWindow(), window.handle());
}

TEST(WindowState, ForegroundChangesTellBothWindowsAndMoveTheFocus) {
    RecordedWindow first, second;
    ASSERT_TRUE(os::SetForegroundWindow(first.handle()));
    ASSERT_TRUE(os::SetForegroundWindow(second.handle()));
    EXPECT_EQ(os::GetForegroundWindow(), second.handle());
    EXPECT_EQ(os::GetActiveWindow(), second.handle());
    EXPECT_EQ(os::GetFocus(), second.handle());

    const std::vector<windowtests::Received> firstGot = first.received();
    // The search runs from the end because first got WM_ACTIVATE once on gaining the foreground
    // and again on losing it. The last one is the deactivation, and its lParam names the window
    // taking over.
    const auto lastActivate = std::find_if(firstGot.rbegin(), firstGot.rend(),
                                           [](const windowtests::Received& r) { return r.message == os::WM_ACTIVATE; });
    ASSERT_NE(lastActivate, firstGot.rend());
    EXPECT_EQ(os::LOWORD(lastActivate->wParam), os::WA_INACTIVE);
    EXPECT_EQ(reinterpret_cast<os::HWND>(lastActivate->lParam), second.handle());
    EXPECT_EQ(first.count(os::WM_KILLFOCUS), 1);

    for (const windowtests::Received& r : second.received()) {
        if (r.message != os::WM_ACTIVATE) continue;
        EXPECT_EQ(os::LOWORD(r.wParam), os::WA_ACTIVE);
        // For the window gaining activation, lParam names the one losing it.
        EXPECT_EQ(reinterpret_cast<os::HWND>(r.lParam), first.handle());
    }
    EXPECT_EQ(second.messages({os::WM_ACTIVATE, os::WM_SETFOCUS}),
              (std::vector<os::UINT>{os::WM_ACTIVATE, os::WM_SETFOCUS}));
}

TEST(WindowState, WindowsOfAnotherThreadLearnOfActivationThroughTheirQueue) {
    RecordedWindow first, second;
    os::SetForegroundWindow(first.handle());
    ASSERT_EQ(first.count(os::WM_ACTIVATE), 1);
    const os::HWND secondHandle = second.handle();
    // get() waits for the other thread's call. The foreground has already moved, but the
    // activation messages wait in this thread's queue until pumped: first goes from 1 to 2, second
    // from 0 to 1.
    std::async(std::launch::async, [secondHandle] { os::SetForegroundWindow(secondHandle); }).get();
    EXPECT_EQ(os::GetForegroundWindow(), second.handle());
    EXPECT_EQ(first.count(os::WM_ACTIVATE), 1);  // posted, not yet taken
    EXPECT_EQ(second.count(os::WM_ACTIVATE), 0);
    pumpWaitingMessages();
    EXPECT_EQ(first.count(os::WM_ACTIVATE), 2);
    EXPECT_EQ(second.count(os::WM_ACTIVATE), 1);
    EXPECT_EQ(os::GetFocus(), second.handle());
}

TEST(WindowState, PlacementAndFrameAgree) {
    RecordedWindow window;  // WS_OVERLAPPEDWINDOW: sizing frame and caption
    // x, y, width and height of 100, 50, 400 and 300 give a window rect of 100..500 by 50..350.
    ASSERT_TRUE(os::MoveWindow(window.handle(), 100, 50, 400, 300, os::TRUE));
    os::RECT rect{};
    ASSERT_TRUE(os::GetWindowRect(window.handle(), &rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right, 500);
    EXPECT_EQ(rect.bottom, 350);
    os::RECT client{};
    ASSERT_TRUE(os::GetClientRect(window.handle(), &client));
    os::RECT grown = client;
    // Growing the client rect by the frame of the same style gives back 400 by 300, so the client
    // rect and the frame agree.
    ASSERT_TRUE(os::AdjustWindowRect(&grown, os::WS_OVERLAPPEDWINDOW, os::FALSE));
    EXPECT_EQ(grown.right - grown.left, 400);
    EXPECT_EQ(grown.bottom - grown.top, 300);
    EXPECT_EQ(window.count(os::WM_MOVE), 1);
    EXPECT_EQ(window.count(os::WM_SIZE), 1);

    // SWP_NOMOVE and SWP_NOSIZE leave only the z-order change: WS_EX_TOPMOST is set, no second
    // WM_MOVE is sent, and the window becomes foreground.
    ASSERT_TRUE(os::SetWindowPos(window.handle(), os::HWND_TOPMOST, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE));
    EXPECT_NE(os::GetWindowLongPtrW(window.handle(), os::GWL_EXSTYLE) & os::WS_EX_TOPMOST, 0);
    EXPECT_EQ(window.count(os::WM_MOVE), 1);
    EXPECT_EQ(os::GetForegroundWindow(), window.handle());

    RecordedWindow::Options childOptions;
    childOptions.style = os::WS_CHILD;
    childOptions.parent = window.handle();
    RecordedWindow child(childOptions);
    ASSERT_TRUE(os::MoveWindow(child.handle(), 10, 20, 30, 40, os::TRUE));
    ASSERT_TRUE(os::GetWindowRect(child.handle(), &rect));
    os::RECT frame{0, 0, 0, 0};
    // Adjusting an empty rect yields the frame insets, so frame.left and frame.top are negative.
    os::AdjustWindowRect(&frame, os::WS_OVERLAPPEDWINDOW, os::FALSE);
    // The child's screen left is the parent's screen x, plus the parent's frame inset, plus the
    // child's own x of 10.
    EXPECT_EQ(rect.left, 100 - frame.left + 10);
    EXPECT_EQ(rect.top, 50 - frame.top + 20);
}

TEST(WindowState, AdjustWindowRectAddsTheFramePartsOfTheStyle) {
    struct Case {
        const char* name;
        os::DWORD style;
        bool menu;
        os::RECT expected;
    } cases[] = {
        {"no frame", os::WS_POPUP, false, {0, 0, 100, 100}},
        {"border", os::WS_POPUP | os::WS_BORDER, false, {-1, -1, 101, 101}},
        {"caption", os::WS_CAPTION, false, {-3, -21, 103, 103}},
        {"sizing frame and menu", os::WS_OVERLAPPEDWINDOW, true, {-4, -41, 104, 104}},
    };
    // Worked case: {0, 0, 100, 100} under WS_POPUP with WS_BORDER grows by 1 on every side to {-1,
    // -1, 101, 101}. The caption adds 3 at the sides and 21 at the top, and a sizing frame with a
    // menu adds 4 and 41.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::RECT rect{0, 0, 100, 100};
        ASSERT_TRUE(os::AdjustWindowRect(&rect, c.style, c.menu ? os::TRUE : os::FALSE));
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
}

TEST(WindowState, TitleDataAndEnabledState) {
    RecordedWindow window;
    ASSERT_TRUE(os::SetWindowTextW(window.handle(), L"Control centre"));
    EXPECT_EQ(window.count(os::WM_SETTEXT), 1);
    // 14 characters for "Control centre", not counting the terminator.
    EXPECT_EQ(os::GetWindowTextLengthW(window.handle()), 14);
    wchar_t small[5];
    // A buffer of 5 holds 4 characters plus the terminator, so the text is cut to "Cont" and 4 is
    // returned.
    EXPECT_EQ(os::GetWindowTextW(window.handle(), small, 5), 4);
    EXPECT_STREQ(small, L"Cont");
    const os::HWND handle = window.handle();
    // Another thread reads the same text.
    const std::wstring fromOtherThread = std::async(std::launch::async, [handle] {
        wchar_t text[32];
        os::GetWindowTextW(handle, text, 32);
        return std::wstring(text);
    }).get();
    EXPECT_EQ(fromOtherThread, L"Control centre");

    // EnableWindow returns whether the window was disabled before: false on the first call, true
    // on the second. Each change sends WM_ENABLE, giving 2.
    EXPECT_FALSE(os::EnableWindow(window.handle(), os::FALSE));
    EXPECT_FALSE(os::IsWindowEnabled(window.handle()));
    EXPECT_TRUE(os::EnableWindow(window.handle(), os::TRUE));
    EXPECT_EQ(window.count(os::WM_ENABLE), 2);

    // An index the layer does not know gives 0 and ERROR_INVALID_INDEX.
    EXPECT_EQ(os::GetWindowLongPtrW(window.handle(), 1234), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_INDEX);
}

}  // namespace
