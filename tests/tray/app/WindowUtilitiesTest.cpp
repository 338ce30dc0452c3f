/*
 * Checks two tray window helpers on a temporary machine. resizeWindowToClient must give a window
 * exactly the requested client size and centre it over its owner, whatever frame style the window
 * has. It must also leave a null pointer or an uncreated window alone. destroyIconHandle must
 * destroy a loaded icon and return null.
 */
#include <gtest/gtest.h>

#include "tray/foundation/SampleTexts.h"
#include "app/WindowUtilities.h"
#include "os/Errors.h"
#include "os/Resources.h"
#include "os/WindowResources.h"
#include "support/TemporaryMachine.h"

namespace {

// Reads the client and whole-window rectangles back from the window, so the checks measure what
// the system reports rather than what was requested.
os::RECT clientOf(const os::CWnd& window) {
    os::RECT rect{};
    window.GetClientRect(&rect);
    return rect;
}

os::RECT placeOf(const os::CWnd& window) {
    os::RECT rect{};
    window.GetWindowRect(&rect);
    return rect;
}

class WindowUtilitiesTest : public ::testing::Test {
protected:
    // The fixture gives each test a fresh machine, set up before the test body and torn down after
    // it.
    testsupport::TemporaryMachine machine;
};

// Whatever frame the dialog's style gives it, its client area comes out at the page's size and the
// window sits centred over its shown owner.
TEST_F(WindowUtilitiesTest, AWindowGetsTheClientSizeAskedForAndIsCentredOverItsOwner) {
    struct Row {
        const char* what;
        os::DWORD style;
    };
    const Row rows[] = {
        {"popup without a frame", os::WS_POPUP},
        {"dialog frame with caption", os::WS_POPUP | os::WS_CAPTION | os::WS_SYSMENU},
        {"sizing frame", os::WS_POPUP | os::WS_CAPTION | os::WS_THICKFRAME},
    };
    for (const Row& row : rows) {
        os::CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", os::WS_POPUP, 100, 100, 800, 600, nullptr, nullptr));
        // SW_SHOWNA shows the owner without activating it, so the centring is checked over an
        // owner that is visible.
        owner.ShowWindow(os::SW_SHOWNA);
        os::CWnd window;
        // The window starts at 50x50, so the helper has to change its size for the client checks
        // to pass.
        ASSERT_TRUE(window.CreateEx(0, nullptr, L"dialog", row.style, 0, 0, 50, 50, owner.GetSafeHwnd(), nullptr))
            << os::GetLastError();

        tray::resizeWindowToClient(&window, 360, 200);

        const os::RECT client = clientOf(window);
        EXPECT_EQ(client.right - client.left, 360) << row.what;
        EXPECT_EQ(client.bottom - client.top, 200) << row.what;
        const os::RECT placed = placeOf(window);
        // The owner spans 100..900 by 100..700, so its centre is (500, 400). The window's
        // midpoints must land there whatever its frame adds.
        EXPECT_EQ((placed.left + placed.right) / 2, 500) << row.what;
        EXPECT_EQ((placed.top + placed.bottom) / 2, 400) << row.what;
    }
}

// Neither a CWnd with no window nor a null pointer may fail, and the uncreated CWnd stays without
// a handle.
TEST_F(WindowUtilitiesTest, NoWindowIsLeftAlone) {
    os::CWnd unmade;
    tray::resizeWindowToClient(&unmade, 360, 200);
    tray::resizeWindowToClient(nullptr, 360, 200);
    EXPECT_EQ(unmade.GetSafeHwnd(), nullptr);
}

TEST_F(WindowUtilitiesTest, AnIconIsDestroyedAndItsHandleCleared) {
    os::UniqueLibrary library(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
    ASSERT_TRUE(library) << os::GetLastError();
    os::HICON icon = reinterpret_cast<os::HICON>(
        os::LoadImageW(library.get(), os::MAKEINTRESOURCEW(150), os::IMAGE_ICON, 16, 16, os::LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << os::GetLastError();
    // Keeps a copy of the handle, because the helper's return value overwrites icon.
    const os::HICON destroyed = icon;

    icon = tray::destroyIconHandle(icon);

    EXPECT_EQ(icon, nullptr);
    // A second DestroyIcon on the old handle must fail, which shows the helper really destroyed
    // the icon.
    EXPECT_FALSE(os::DestroyIcon(destroyed));  // it is gone: no icon by that handle any more
    EXPECT_EQ(os::GetLastError(), 1402u);
    EXPECT_EQ(tray::destroyIconHandle(nullptr), nullptr);
}

}  // namespace
