/*
 * Checks how the emulated layer creates and destroys windows and their classes, using
 * RecordedWindow to see which messages each window procedure got. Creation is traced from
 * WM_NCCREATE through WM_CREATE, and a refusing answer to either cancels it. Destruction is traced
 * through WM_CLOSE, WM_DESTROY and WM_NCDESTROY, for a parent and its child. Other tests pin the
 * thread rules: only the owning thread may destroy a window, and a thread's windows end with it.
 * Class tests cover case-insensitive duplicate names, creation by atom, and refusing to unregister
 * a class that still has windows.
 */
#include <gtest/gtest.h>

#include <future>

#include "oslayer/windows/RecordedWindow.h"
#include "os/Errors.h"
#include "os/TestClock.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"

namespace {

using windowtests::pumpWaitingMessages;
using windowtests::RecordedWindow;

TEST(WindowLifetime, ACreationThatFailsLeavesNoWindow) {
    struct Case {
        const char* name;
        os::LRESULT answerToNcCreate, answerToCreate;
        bool injected;
        std::vector<os::UINT> messages;  // what the window's procedure saw
        // The last error read after the failed creation.
        os::DWORD error;
    } cases[] = {
        {"WM_CREATE refuses", os::TRUE, -1, false,
         {os::WM_NCCREATE, os::WM_CREATE, os::WM_DESTROY, os::WM_NCDESTROY}, os::ERROR_INVALID_WINDOW_HANDLE},
        {"WM_NCCREATE refuses", os::FALSE, 0, false, {os::WM_NCCREATE, os::WM_NCDESTROY},
         os::ERROR_INVALID_WINDOW_HANDLE},
        {"the layer is made to fail", os::TRUE, 0, true, {}, os::ERROR_NOT_ENOUGH_MEMORY},
    };
    // Worked cases: if WM_CREATE answers -1, the window already existed, so WM_DESTROY and
    // WM_NCDESTROY follow. If WM_NCCREATE answers FALSE, only WM_NCDESTROY follows. An injected
    // failure reaches no procedure and leaves ERROR_NOT_ENOUGH_MEMORY.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.injected) os::failNextWindowCreations(1);
        RecordedWindow::Options options;
        options.answerToNcCreate = c.answerToNcCreate;
        options.answerToCreate = c.answerToCreate;
        RecordedWindow window(options);
        EXPECT_EQ(window.handle(), nullptr);
        EXPECT_EQ(os::GetLastError(), c.error);
        EXPECT_EQ(window.messages(), c.messages);
    }
    // Creation works again here, which shows the single injected failure was used up.
    RecordedWindow afterwards;
    EXPECT_NE(afterwards.handle(), nullptr);
}

TEST(WindowLifetime, CreationSendsNcCreateThenCreateWithTheCreatorsParameters) {
    RecordedWindow::Options options;
    options.style = os::WS_OVERLAPPEDWINDOW | os::WS_VISIBLE;
    options.title = L"frame";
    RecordedWindow window(options);
    ASSERT_NE(window.handle(), nullptr);
    // WS_VISIBLE carries creation on into showing, activating and focusing after WM_CREATE.
    const std::vector<os::UINT> expected{os::WM_NCCREATE, os::WM_CREATE, os::WM_SHOWWINDOW, os::WM_ACTIVATE,
                                         os::WM_SETFOCUS};
    EXPECT_EQ(window.messages(), expected);
    EXPECT_TRUE(os::IsWindowVisible(window.handle()));
    wchar_t title[16];
    // The return value is the number of characters copied, 5 for "frame", not counting the
    // terminator.
    EXPECT_EQ(os::GetWindowTextW(window.handle(), title, 16), 5);
    EXPECT_STREQ(title, L"frame");
}

TEST(WindowLifetime, DestroyingAWindowDestroysItsChildrenBetweenItsDestroyAndNcDestroy) {
    RecordedWindow parent;
    RecordedWindow::Options childOptions;
    childOptions.style = os::WS_CHILD;
    childOptions.parent = parent.handle();
    RecordedWindow child(childOptions);
    ASSERT_NE(child.handle(), nullptr);
    EXPECT_EQ(os::GetParent(child.handle()), parent.handle());
    // The manual clock makes the 100 ms timer due in the same pump as WM_CLOSE; WM_TIMER is absent
    // from the filtered list below, so the timer ended with the window.
    os::useManualClock(0);
    os::SetTimer(parent.handle(), 1, 100, nullptr);
    os::PostMessageW(parent.handle(), os::WM_CLOSE, 0, 0);  // DefWindowProcW destroys it
    os::advanceManualClock(100);
    pumpWaitingMessages();
    // No fixture restores the clock in this test, so it is switched back here.
    os::useHostClock();
    EXPECT_FALSE(os::IsWindow(parent.handle()));
    EXPECT_FALSE(os::IsWindow(child.handle()));
    EXPECT_EQ(parent.messages({os::WM_CLOSE, os::WM_DESTROY, os::WM_NCDESTROY, os::WM_TIMER}),
              (std::vector<os::UINT>{os::WM_CLOSE, os::WM_DESTROY, os::WM_NCDESTROY}));
    EXPECT_EQ(child.messages({os::WM_DESTROY, os::WM_NCDESTROY}),
              (std::vector<os::UINT>{os::WM_DESTROY, os::WM_NCDESTROY}));
}

TEST(WindowLifetime, OnlyTheOwningThreadDestroysAWindow) {
    RecordedWindow window;
    const os::HWND handle = window.handle();
    // The last error is read on the thread that made the refused call, and the window stays alive.
    auto attempt = std::async(std::launch::async, [handle] {
        const os::BOOL destroyed = os::DestroyWindow(handle);
        return std::make_pair(destroyed, os::GetLastError());
    }).get();
    EXPECT_FALSE(attempt.first);
    EXPECT_EQ(attempt.second, os::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(os::IsWindow(handle));
}

TEST(WindowLifetime, AThreadThatEndsTakesItsWindowsWithIt) {
    const os::HWND handle = std::async(std::launch::async, [] {
        os::WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &os::DefWindowProcW;
        windowClass.lpszClassName = L"ThreadEnd";
        os::RegisterClassW(&windowClass);
        return os::CreateWindowExW(0, L"ThreadEnd", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }).get();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(os::IsWindow(handle));
    EXPECT_FALSE(os::PostMessageW(handle, os::WM_USER, 0, 0));
}

TEST(WindowClasses, AreRegisteredOnceAndNeededForCreation) {
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &os::DefWindowProcW;
    windowClass.lpszClassName = L"Once";
    const os::ATOM atom = os::RegisterClassW(&windowClass);
    // Atoms returned for registered classes are at least 0xC000.
    EXPECT_GE(atom, 0xC000);
    // "ONCE" differs from "Once" only in case and is refused as already existing, so class names
    // are compared without regard to case.
    windowClass.lpszClassName = L"ONCE";
    EXPECT_EQ(os::RegisterClassW(&windowClass), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_CLASS_ALREADY_EXISTS);

    // The atom is passed in place of a name, as an integer cast to a string pointer.
    const os::HWND byAtom = os::CreateWindowExW(0, reinterpret_cast<os::LPCWSTR>(static_cast<std::uintptr_t>(atom)),
                                                L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(byAtom, nullptr);
    // The lower-case name still finds the class, but unregistering is refused while byAtom exists.
    EXPECT_FALSE(os::UnregisterClassW(L"once", nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_CLASS_HAS_WINDOWS);
    os::DestroyWindow(byAtom);
    EXPECT_TRUE(os::UnregisterClassW(L"once", nullptr));
    // After unregistering, creation by name fails with ERROR_CANNOT_FIND_WND_CLASS.
    EXPECT_EQ(os::CreateWindowExW(0, L"Once", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ERROR_CANNOT_FIND_WND_CLASS);
}

}  // namespace
