// The shell calls' own checks, made before the desktop is asked, and the failures tests inject.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "oslayer/resources/IconFiles.h"
#include "oslayer/windows/RecordedWindow.h"
#include "os/Errors.h"
#include "os/Shell.h"
#include "os/WindowResources.h"
#include "os/WindowsTesting.h"
#include "support/TemporaryMachine.h"

namespace {

using windowtests::RecordedWindow;

// One popup holding one item, 32774.
const char* const MENU = "POPUP \"Tray\"\nBEGIN\n    MENUITEM \"&Open\", 32774\nEND\n";

class ShellCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Places icon and menu 152 where loading C:\Kwz\PanelShared.dll finds them; each load
        // below asserts, so a test stops here rather than failing for a missing resource.
        machine.createFile("drive_c/Kwz/PanelShared.dll/icons/152.ico",
                           testsupport::iconFile({{16, 32, testsupport::bitmapImage(16, 32)}}));
        machine.createFile("drive_c/Kwz/PanelShared.dll/menus/152.menu", MENU);
        library = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
        ASSERT_NE(library, nullptr) << os::GetLastError();
        icon.reset(reinterpret_cast<os::HICON>(
            os::LoadImageW(library, os::MAKEINTRESOURCEW(152), os::IMAGE_ICON, 16, 16, os::LR_DEFAULTCOLOR)));
        ASSERT_TRUE(icon);
        menu.reset(os::LoadMenuW(library, os::MAKEINTRESOURCEW(152)));
        ASSERT_TRUE(menu);
    }
    // Frees the library; the icon and menu wrappers are members and are destroyed after TearDown.
    void TearDown() override { os::FreeLibrary(library); }

    // A call that succeeds apart from what a case changes: full-size cbSize, a live window, the
    // loaded icon and a tooltip, so each refusal below comes from the one changed field.
    os::NOTIFYICONDATAW data() {
        os::NOTIFYICONDATAW d;
        std::memset(&d, 0, sizeof d);
        d.cbSize = sizeof d;
        d.hWnd = window.handle();
        d.uID = 152;
        d.uFlags = os::NIF_MESSAGE | os::NIF_ICON | os::NIF_TIP;
        d.uCallbackMessage = os::WM_APP + 10;
        d.hIcon = icon.get();
        std::wcscpy(d.szTip, L"Protected");
        return d;
    }

    testsupport::TemporaryMachine machine;
    os::HMODULE library = nullptr;
    os::UniqueIcon icon;
    os::UniqueMenu menu;
    RecordedWindow window;
};

TEST_F(ShellCallsTest, NotifyIconRefusesWhatWindowsRefuses) {
    // A window made and destroyed at once, to give a handle that no longer names a window.
    RecordedWindow gone;
    const os::HWND goneHandle = gone.handle();
    os::DestroyWindow(goneHandle);
    struct Case {
        const char* name;
        os::DWORD message;
        std::function<void(os::NOTIFYICONDATAW&)> change;
        os::DWORD error;
    };
    // Each case changes one thing and names the error the call must leave.
    const Case cases[] = {
        {"another size", os::NIM_ADD, [](auto& d) { d.cbSize = 88; }, os::ERROR_INVALID_PARAMETER},
        {"an unknown message", 3, [](auto&) {}, os::ERROR_INVALID_PARAMETER},
        {"an unknown flag", os::NIM_ADD, [](auto& d) { d.uFlags |= 0x20; }, os::ERROR_INVALID_PARAMETER},
        {"a window gone", os::NIM_ADD, [&](auto& d) { d.hWnd = goneHandle; }, os::ERROR_INVALID_WINDOW_HANDLE},
        {"balloon kind 4", os::NIM_ADD, [](auto& d) { d.uFlags |= os::NIF_INFO, d.dwInfoFlags = 4; },
         os::ERROR_INVALID_PARAMETER},
        {"an icon that is no icon", os::NIM_ADD, [](auto& d) { d.hIcon = reinterpret_cast<os::HICON>(0x77); },
         os::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        os::NOTIFYICONDATAW d = data();
        c.change(d);
        // Clearing the last error first means the expected code can only come from the call.
        os::SetLastError(0);
        EXPECT_FALSE(os::Shell_NotifyIconW(c.message, &d)) << c.name;
        EXPECT_EQ(os::GetLastError(), c.error) << c.name;
    }
    os::SetLastError(0);
    // A null data pointer is refused with ERROR_INVALID_PARAMETER too.
    EXPECT_FALSE(os::Shell_NotifyIconW(os::NIM_ADD, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST_F(ShellCallsTest, AnInjectedFailureLeavesTheLastErrorZero) {
    // The next two calls fail whatever their data.
    os::failNextNotifyIcons(2);
    os::NOTIFYICONDATAW d = data();
    for (int call = 0; call < 2; ++call) {
        // The last error is set before each injected failure, so the check shows the failure
        // clears it to 0.
        os::SetLastError(os::ERROR_ACCESS_DENIED);
        EXPECT_FALSE(os::Shell_NotifyIconW(os::NIM_ADD, &d)) << call;
        EXPECT_EQ(os::GetLastError(), 0u) << call;
    }
    // The third call is checked again (it is no injected failure).
    d.cbSize = 88;
    // A wrong cbSize makes the third call fail on the ordinary checks, which set
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(os::Shell_NotifyIconW(os::NIM_ADD, &d));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST_F(ShellCallsTest, MessageBoxRefusesStylesItCannotShowAndOwnersGone) {
    // Each type is refused with 0 and ERROR_INVALID_PARAMETER; MB_OK | MB_DEFBUTTON2 names a
    // second default button for a box with one button.
    for (os::UINT type : {6u, os::MB_OK | os::MB_DEFBUTTON2, 0x1000u, 0x50u}) {
        os::SetLastError(0);
        EXPECT_EQ(os::MessageBoxW(nullptr, L"text", L"caption", type), 0) << type;
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER) << type;
    }
    RecordedWindow gone;
    const os::HWND goneHandle = gone.handle();
    os::DestroyWindow(goneHandle);
    // A destroyed owner is refused with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(os::MessageBoxW(goneHandle, L"text", L"caption", os::MB_OK), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ShellCallsTest, TrackPopupMenuRefusesWhatWindowsRefuses) {
    // The popup under the menu bar of resource 152, the one a program tracks.
    const os::HMENU popup = os::GetSubMenu(menu.get(), 0);
    RecordedWindow gone;
    const os::HWND goneHandle = gone.handle();
    os::DestroyWindow(goneHandle);
    struct Case {
        const char* name;
        os::HMENU menu;
        os::UINT flags;
        int reserved;
        os::HWND owner;
        os::DWORD error;
    };
    // An unknown flag, a nonzero reserved value, a handle that is no menu, and an owner destroyed;
    // all else is a valid call.
    const Case cases[] = {
        {"an unknown flag", popup, 0x10000, 0, window.handle(), os::ERROR_INVALID_PARAMETER},
        {"a reserved value", popup, 0, 1, window.handle(), os::ERROR_INVALID_PARAMETER},
        {"no menu", reinterpret_cast<os::HMENU>(0x55), 0, 0, window.handle(), os::ERROR_INVALID_MENU_HANDLE},
        {"an owner gone", popup, 0, 0, goneHandle, os::ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        os::SetLastError(0);
        // Every case is refused with its own error, and none reaches the desktop.
        EXPECT_FALSE(os::TrackPopupMenu(c.menu, c.flags, 10, 10, c.reserved, c.owner, nullptr)) << c.name;
        EXPECT_EQ(os::GetLastError(), c.error) << c.name;
    }
}

}  // namespace
