// Centring a window over its owner or the work area, as dialogs place themselves.
#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "os/Wnd.h"

namespace {

// One case: the owner's rectangle, whether the owner is shown, and where the 200 by 100 window's
// centre must land after CenterWindow.
struct Placement {
    const char* what;
    bool ownerShown;
    os::RECT owner;
    os::LONG centreX;  // where the window's centre ends up
    os::LONG centreY;
};

os::RECT rectOf(const os::CWnd& window) {
    os::RECT rect{};
    window.GetWindowRect(&rect);
    return rect;
}

using CenterWindowTest = frameworktest::FrameworkFixture;

TEST_F(CenterWindowTest, AWindowIsCentredOverItsShownOwnerElseOverTheWorkAreaAndKeptInsideIt) {
    os::RECT workArea{};
    ASSERT_TRUE(os::SystemParametersInfoW(os::SPI_GETWORKAREA, 0, &workArea, 0));
    // Integer halves, the same rounding used for the placed rectangle's centre below.
    const os::LONG workCentreX = (workArea.left + workArea.right) / 2;
    const os::LONG workCentreY = (workArea.top + workArea.bottom) / 2;
    // In the corner case, centring on the owner's centre (50,50) would put the window's left edge
    // at -50, so it is pushed against the work area's left and top edges, leaving its centre 100
    // and 50 in from them.
    const Placement placements[] = {
        {"over its owner", true, {100, 100, 500, 400}, 300, 250},
        {"owner hidden", false, {100, 100, 500, 400}, workCentreX, workCentreY},
        {"owner at the corner", true, {0, 0, 100, 100}, workArea.left + 100, workArea.top + 50},
    };
    for (const Placement& placement : placements) {
        os::CWnd owner;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", os::WS_POPUP, placement.owner.left, placement.owner.top,
                                   placement.owner.right - placement.owner.left,
                                   placement.owner.bottom - placement.owner.top, nullptr, nullptr));
        // SW_SHOWNA shows the owner without activating it; a hidden owner makes CenterWindow use
        // the work area instead.
        if (placement.ownerShown) owner.ShowWindow(os::SW_SHOWNA);
        os::CWnd window;
        ASSERT_TRUE(window.CreateEx(0, nullptr, L"window", os::WS_POPUP, 0, 0, 200, 100, owner.GetSafeHwnd(), nullptr));

        window.CenterWindow();

        const os::RECT placed = rectOf(window);
        // The width is checked so that centring is shown to move the window without resizing it.
        EXPECT_EQ(placed.right - placed.left, 200) << placement.what;
        EXPECT_EQ((placed.left + placed.right) / 2, placement.centreX) << placement.what;
        EXPECT_EQ((placed.top + placed.bottom) / 2, placement.centreY) << placement.what;
    }
}

}  // namespace
