/*
 * Exercises the notification area of DesktopShell. notifyIcon takes a client, a process id and a
 * request built from the Shell_NotifyIcon message and flag values, and icons() lists the visible
 * icons as JSON. iconImage serves stored image bytes by number, and act() turns icon and balloon
 * actions into events sent through RecordingPeers to the client that owns the icon. A window
 * handle carries its process id in its upper 32 bits, and a request for another process's window
 * is refused. forgetClient drops a client's icons.
 */
#include <functional>

#include <gtest/gtest.h>

#include "DesktopShell.h"
#include "NotificationArea.h"
#include "oslayer/desktop/RecordingPeers.h"
#include "os/Errors.h"
#include "os/Shell.h"

namespace {

using desktoptests::RecordingPeers;
using os::desktop::DesktopShell;
using Json = nlohmann::json;

constexpr std::uint32_t PID = 0x1234;
// PID sits in the upper 32 bits and 2 in the lower ones, giving 0x0000123400000002.
constexpr std::uint64_t WINDOW = (std::uint64_t{PID} << 32) | 2;
constexpr std::uint32_t CALLBACK = 0x800A;
// An icon's id is its window as 16 hexadecimal digits, then a slash, then the icon id 152.
const std::string ICON_ID = "0x0000123400000002/152";
// A one-image ICO file's first bytes are all a check looks at.
const std::string ICO("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14);
const std::string PNG("\x89PNG\r\n\x1a\n....", 12);

// Builds an add request for icon 152 of WINDOW with a callback message, an ICO image and a
// tooltip.
os::protocol::NotifyIconRequest adding(std::wstring tooltip = L"Protected") {
    os::protocol::NotifyIconRequest request;
    request.message = os::NIM_ADD;
    request.window = WINDOW;
    request.id = 152;
    request.flags = os::NIF_MESSAGE | os::NIF_ICON | os::NIF_TIP;
    request.callbackMessage = CALLBACK;
    request.tooltip = std::move(tooltip);
    request.image = ICO;
    return request;
}

// Builds a change that carries only NIF_INFO, so only the balloon fields apply.
os::protocol::NotifyIconRequest balloon(std::wstring text, std::uint32_t kind, std::uint32_t timeoutMs) {
    os::protocol::NotifyIconRequest request;
    request.message = os::NIM_MODIFY;
    request.window = WINDOW;
    request.id = 152;
    request.flags = os::NIF_INFO;
    request.balloonText = std::move(text);
    request.balloonTitle = L"Threat removed";
    request.balloonKind = kind;
    request.balloonTimeoutMs = timeoutMs;
    return request;
}

using Kind = os::protocol::ShellEvent::Kind;

struct Shell {
    Json state() const { return {{"icons", shell.icons()}}; }
    RecordingPeers peers;
    DesktopShell shell{peers, 1280, 800, ""};
};

TEST(NotificationArea, AnAddedIconIsSeenWithItsTooltipImageAndBalloon) {
    Shell s;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, adding()), 0u);
    ASSERT_EQ(s.shell.notifyIcon(1, PID, balloon(L"3 threats were removed", os::NIIF_WARNING, 12000)), 0u);
    const Json icons = s.state()["icons"];
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]["id"], ICON_ID);
    EXPECT_EQ(icons[0]["window"], "0x0000123400000002");
    EXPECT_EQ(icons[0]["tooltip"], "Protected");
    EXPECT_EQ(icons[0]["balloon"],
              (Json{{"title", "Threat removed"}, {"text", "3 threats were removed"}, {"kind", "warning"}, {"timeoutMs", 12000}}));
    // The image is named "icon/" followed by a number, and iconImage takes that number back to the
    // stored bytes.
    const std::string image = icons[0]["image"];
    ASSERT_EQ(image.rfind("icon/", 0), 0u);
    const std::string* bytes = s.shell.iconImage(static_cast<std::uint32_t>(std::stoul(image.substr(5))));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, ICO);
}

TEST(NotificationArea, ChangesApplyOnlyWhatTheirFlagsName) {
    Shell s;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, adding()), 0u);
    os::protocol::NotifyIconRequest tip;
    tip.message = os::NIM_MODIFY;
    tip.window = WINDOW;
    tip.id = 152;
    tip.flags = os::NIF_TIP;
    tip.tooltip = L"Scanning";
    ASSERT_EQ(s.shell.notifyIcon(1, PID, tip), 0u);
    const std::string imageBefore = s.state()["icons"][0]["image"];
    EXPECT_EQ(s.state()["icons"][0]["tooltip"], "Scanning");

    os::protocol::NotifyIconRequest frame = tip;
    frame.flags = os::NIF_ICON;
    frame.image = PNG;
    frame.imagePng = true;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, frame), 0u);
    const std::string imageAfter = s.state()["icons"][0]["image"];
    EXPECT_NE(imageAfter, imageBefore);
    // A new image gets a new number, and the old number is no longer served.
    EXPECT_EQ(s.shell.iconImage(static_cast<std::uint32_t>(std::stoul(imageBefore.substr(5)))), nullptr);
    const std::string* ico = s.shell.iconImage(static_cast<std::uint32_t>(std::stoul(imageAfter.substr(5))));
    ASSERT_NE(ico, nullptr);
    EXPECT_EQ(ico->substr(0, 4), std::string("\0\0\1\0", 4)) << "a PNG is served inside an ICO file";
    // The wrapping puts 22 bytes in front of the PNG, which follows unchanged.
    EXPECT_EQ(ico->substr(22), PNG);

    // An icon set to none shows no image.
    frame.image.clear();
    ASSERT_EQ(s.shell.notifyIcon(1, PID, frame), 0u);
    EXPECT_TRUE(s.state()["icons"][0]["image"].is_null());
    EXPECT_EQ(s.shell.iconImage(static_cast<std::uint32_t>(std::stoul(imageAfter.substr(5)))), nullptr);

    // An empty balloon text takes the balloon away; time-outs are brought into the shell's range.
    ASSERT_EQ(s.shell.notifyIcon(1, PID, balloon(L"Update ready", os::NIIF_INFO, 1)), 0u);
    // A time-out of 1 ms is raised to BALLOON_MIN_TIMEOUT_MS.
    EXPECT_EQ(s.state()["icons"][0]["balloon"]["timeoutMs"], os::BALLOON_MIN_TIMEOUT_MS);
    ASSERT_EQ(s.shell.notifyIcon(1, PID, balloon(L"", os::NIIF_NONE, 0)), 0u);
    EXPECT_TRUE(s.state()["icons"][0]["balloon"].is_null());

    // A hidden icon is kept but not shown.
    os::protocol::NotifyIconRequest hide = tip;
    hide.flags = os::NIF_STATE;
    // stateMask selects NIS_HIDDEN and state sets it, so the icon is hidden.
    hide.state = hide.stateMask = os::NIS_HIDDEN;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, hide), 0u);
    EXPECT_TRUE(s.state()["icons"].empty());
}

TEST(NotificationArea, CallsAreCheckedAsWindowsChecksThem) {
    struct Case {
        const char* name;
        std::function<void(os::protocol::NotifyIconRequest&)> change;
        os::DWORD error;
    };
    // Each case starts from a fresh add request. All but the first move it to icon 7, so only "add
    // twice" meets the icon 152 already there, and every other case fails on its own check.
    const Case cases[] = {
        {"add twice", [](auto&) {}, os::ERROR_ALREADY_EXISTS},
        {"change an icon never added", [](auto& r) { r.message = os::NIM_MODIFY, r.id = 7; }, os::ERROR_NOT_FOUND},
        {"remove an icon never added", [](auto& r) { r.message = os::NIM_DELETE, r.id = 7; }, os::ERROR_NOT_FOUND},
        {"another process's window", [](auto& r) { r.window = (std::uint64_t{99} << 32) | 2, r.id = 7; },
         os::ERROR_INVALID_WINDOW_HANDLE},
        {"unknown message", [](auto& r) { r.message = 3, r.id = 7; }, os::ERROR_INVALID_PARAMETER},
        {"unknown flag", [](auto& r) { r.flags |= 0x20, r.id = 7; }, os::ERROR_INVALID_PARAMETER},
        {"tooltip of 128", [](auto& r) { r.tooltip.assign(128, L'x'), r.id = 7; }, os::ERROR_INVALID_PARAMETER},
        {"balloon kind 4", [](auto& r) { r.flags |= os::NIF_INFO, r.balloonText = L"x", r.balloonKind = 4, r.id = 7; },
         os::ERROR_INVALID_PARAMETER},
        {"balloon text of 256",
         [](auto& r) { r.flags |= os::NIF_INFO, r.balloonText.assign(256, L'x'), r.id = 7; }, os::ERROR_INVALID_PARAMETER},
        {"image that is no icon", [](auto& r) { r.image = "GIF89a", r.id = 7; }, os::ERROR_INVALID_PARAMETER},
        {"unknown state", [](auto& r) { r.flags |= os::NIF_STATE, r.stateMask = 2, r.id = 7; }, os::ERROR_INVALID_PARAMETER},
    };
    // An icon is added first so that the duplicate and change checks have something to hit.
    Shell s;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, adding()), 0u);
    for (const Case& c : cases) {
        os::protocol::NotifyIconRequest request = adding(L"Other");
        c.change(request);
        EXPECT_EQ(s.shell.notifyIcon(1, PID, request), c.error) << c.name;
    }
    const Json icons = s.state()["icons"];
    ASSERT_EQ(icons.size(), 1u) << "no refused call changed anything";
    EXPECT_EQ(icons[0]["tooltip"], "Protected");
    // Exactly 127 characters fit.
    os::protocol::NotifyIconRequest longest = adding(std::wstring(127, L'x'));
    longest.id = 8;
    EXPECT_EQ(s.shell.notifyIcon(1, PID, longest), 0u);
}

TEST(NotificationArea, AnIconAddedAgainOnANewConnectionGivesWayToTheProgramsOwn) {
    Shell s;
    os::protocol::NotifyIconRequest again = adding(L"Before");
    // again marks an add sent on a new connection for an icon that the program may already have.
    again.again = true;
    // Added again first: the program's own removal and addition take it as theirs.
    ASSERT_EQ(s.shell.notifyIcon(1, PID, again), 0u);
    ASSERT_EQ(s.shell.notifyIcon(1, PID, adding(L"After")), 0u);
    EXPECT_EQ(s.state()["icons"][0]["tooltip"], "After");
    // Once the program's own add has taken the icon, a further plain add is a duplicate.
    EXPECT_EQ(s.shell.notifyIcon(1, PID, adding(L"Twice")), os::ERROR_ALREADY_EXISTS);
    // Added again after the program's own: nothing changes.
    EXPECT_EQ(s.shell.notifyIcon(1, PID, again), 0u);
    ASSERT_EQ(s.state()["icons"].size(), 1u);
    EXPECT_EQ(s.state()["icons"][0]["tooltip"], "After");

    Shell other;
    // In a fresh shell, an icon known only from an again add can still be removed by the program.
    ASSERT_EQ(other.shell.notifyIcon(1, PID, again), 0u);
    os::protocol::NotifyIconRequest removal = adding();
    removal.message = os::NIM_DELETE;
    EXPECT_EQ(other.shell.notifyIcon(1, PID, removal), 0u);
    EXPECT_TRUE(other.state()["icons"].empty());
}

TEST(NotificationArea, ClicksReachTheIconsWindowAsItsCallbackMessage) {
    struct Case {
        const char* action;
        std::vector<std::uint32_t> mouse;
    };
    // Each action is delivered as the mouse messages of that click, one event per message, with
    // the message carried in lParam.
    const Case cases[] = {
        {"icon.click", {os::WM_LBUTTONDOWN, os::WM_LBUTTONUP}},
        {"icon.doubleclick", {os::WM_LBUTTONDOWN, os::WM_LBUTTONUP, os::WM_LBUTTONDBLCLK, os::WM_LBUTTONUP}},
        {"icon.rightclick", {os::WM_RBUTTONDOWN, os::WM_RBUTTONUP}},
    };
    for (const Case& c : cases) {
        Shell s;
        ASSERT_EQ(s.shell.notifyIcon(5, PID, adding()), 0u);
        // x and y must fall on the 1280 by 800 screen, and they are passed on with each event.
        EXPECT_EQ(s.shell.act({{"action", c.action}, {"icon", ICON_ID}, {"x", 1200}, {"y", 790}}), (Json{{"ok", true}}));
        ASSERT_EQ(s.peers.told.size(), c.mouse.size()) << c.action;
        for (std::size_t i = 0; i < c.mouse.size(); ++i) {
            EXPECT_EQ(s.peers.told[i].first, 5u);
            const os::protocol::ShellEvent& p = s.peers.told[i].second;
            EXPECT_EQ(p.kind, Kind::IconInput);
            EXPECT_EQ(p.window, WINDOW);
            EXPECT_EQ(p.message, CALLBACK);
            // wParam carries the icon id, and message carries the callback message the icon was
            // added with.
            EXPECT_EQ(p.wParam, 152u);
            EXPECT_EQ(p.lParam, c.mouse[i]) << c.action << " " << i;
            EXPECT_EQ(p.x, 1200);
            EXPECT_EQ(p.y, 790);
        }
    }
}

TEST(NotificationArea, BalloonActionsTakeTheBalloonAwayAndTellTheWindow) {
    Shell s;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, adding()), 0u);
    ASSERT_EQ(s.shell.notifyIcon(1, PID, balloon(L"Removed", os::NIIF_INFO, 10000)), 0u);
    // A click on the balloon removes it and tells the window with NIN_BALLOONUSERCLICK. A later
    // time-out with no balloon left is an error and sends nothing.
    EXPECT_EQ(s.shell.act({{"action", "balloon.click"}, {"icon", ICON_ID}}), (Json{{"ok", true}}));
    EXPECT_TRUE(s.state()["icons"][0]["balloon"].is_null());
    EXPECT_TRUE(s.shell.act({{"action", "balloon.timeout"}, {"icon", ICON_ID}}).contains("error"))
        << "no balloon is left to time out";
    ASSERT_EQ(s.shell.notifyIcon(1, PID, balloon(L"Removed again", os::NIIF_INFO, 10000)), 0u);
    EXPECT_EQ(s.shell.act({{"action", "balloon.timeout"}, {"icon", ICON_ID}}), (Json{{"ok", true}}));
    ASSERT_EQ(s.peers.told.size(), 2u);
    EXPECT_EQ(s.peers.told[0].second.message, CALLBACK);
    EXPECT_EQ(s.peers.told[0].second.lParam, os::NIN_BALLOONUSERCLICK);
    EXPECT_EQ(s.peers.told[1].second.lParam, os::NIN_BALLOONTIMEOUT);
}

TEST(NotificationArea, BadActionsAreRefusedWithATextAndIconsGoWithTheirProcess) {
    Shell s;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, adding()), 0u);
    // These actions are refused: no icon, icon 9 that was never added, an x beyond the 1280-wide
    // screen, and a coordinate that is not a number.
    const Json bad[] = {
        {{"action", "icon.click"}},
        {{"action", "icon.click"}, {"icon", "0x0000123400000002/9"}},
        {{"action", "icon.click"}, {"icon", ICON_ID}, {"x", 5000}, {"y", 10}},
        {{"action", "icon.click"}, {"icon", ICON_ID}, {"x", "left"}, {"y", 10}},
    };
    for (const Json& action : bad) EXPECT_TRUE(s.shell.act(action).contains("error")) << action.dump();
    EXPECT_TRUE(s.peers.told.empty());
    EXPECT_TRUE(s.shell.act({{"action", "window.close"}}).contains("error")) << "not the shell's action";
    // Forgetting client 1 removes the icon it added.
    s.shell.forgetClient(1);
    EXPECT_TRUE(s.state()["icons"].empty());
}

}  // namespace
