// A process sends again the boxes, menus and file choosers it waits on whenever it connects, and
// the copy can reach the desktop after the person already ended the first: the desktop refuses it
// rather than show what no one waits for. (A desktop started again shows what the process still
// waits on: ShellDesktopTest and FileChooserDesktopTest.)
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "DesktopShell.h"
#include "oslayer/desktop/RecordingPeers.h"
#include "os/Errors.h"
#include "os/Windows.h"

namespace {

using desktoptests::RecordingPeers;
using os::desktop::ClientId;
using os::desktop::DesktopShell;
using Json = nlohmann::json;

constexpr ClientId PROGRAM = 1;
constexpr std::uint32_t PID = 0x1234;
constexpr std::uint64_t OWNER = (std::uint64_t{PID} << 32) | 2;
constexpr std::uint64_t TOKEN = 9;

struct Shell {
    RecordingPeers peers;
    DesktopShell shell{peers, 1280, 800, ""};
};

// One kind of request the process waits on, and how the person ends it.
struct Kind {
    const char* name;
    std::function<os::DWORD(DesktopShell&, ClientId)> open;
    std::function<Json(const DesktopShell&)> shown;
    std::function<Json(const Json& shownOne)> personEnds;
};

os::DWORD openBox(DesktopShell& shell, ClientId client) {
    os::protocol::MessageBoxOpenRequest request;
    request.token = TOKEN;
    request.owner = OWNER;
    request.caption = L"KWZ Protection";
    request.text = L"Remove the threat?";
    request.type = os::MB_YESNO;
    return shell.openBox(client, request);
}

os::DWORD openMenu(DesktopShell& shell, ClientId client) {
    os::protocol::PopupMenuOpenRequest request;
    request.token = TOKEN;
    request.owner = OWNER;
    request.items = {os::protocol::MenuEntry{0, 32772, 0, L"E&xit"}};
    return shell.openMenu(client, PID, request);
}

os::DWORD openChooser(DesktopShell& shell, ClientId client) {
    os::protocol::FileChooserOpenRequest request;
    request.token = TOKEN;
    request.title = L"Scan a program";
    return shell.openChooser(client, request);
}

const Kind KINDS[] = {
    {"box", openBox, [](const DesktopShell& shell) { return shell.boxes(); },
     [](const Json& box) { return Json{{"action", "box.answer"}, {"box", box["id"]}, {"button", "no"}}; }},
    {"menu", openMenu, [](const DesktopShell& shell) { return shell.menus(); },
     [](const Json& menu) { return Json{{"action", "menu.dismiss"}, {"menu", menu["id"]}}; }},
    {"chooser", openChooser, [](const DesktopShell& shell) { return shell.choosers(); },
     [](const Json& chooser) { return Json{{"action", "chooser.cancel"}, {"chooser", chooser["id"]}}; }},
};

TEST(RepeatedShellRequests, ARequestThePersonEndedIsNotShownAgain) {
    for (const Kind& kind : KINDS) {
        Shell s;
        ASSERT_EQ(kind.open(s.shell, PROGRAM), 0u) << kind.name;
        const Json shown = kind.shown(s.shell);
        ASSERT_EQ(shown.size(), 1u) << kind.name;
        ASSERT_EQ(s.shell.act(kind.personEnds(shown[0])), (Json{{"ok", true}})) << kind.name;
        ASSERT_EQ(s.peers.told.size(), 1u) << kind.name;
        EXPECT_EQ(s.peers.told[0].second.token, TOKEN) << kind.name;

        EXPECT_EQ(kind.open(s.shell, PROGRAM), os::ERROR_INVALID_PARAMETER) << kind.name << " sent again";
        EXPECT_TRUE(kind.shown(s.shell).empty()) << kind.name << ": " << kind.shown(s.shell).dump();
        EXPECT_EQ(s.peers.told.size(), 1u) << kind.name << ": the process learns of its end once";
    }
}

TEST(RepeatedShellRequests, ARequestTheProcessTookAwayIsNotShownAgain) {
    for (const Kind& kind : KINDS) {
        Shell s;
        ASSERT_EQ(kind.open(s.shell, PROGRAM), 0u) << kind.name;
        s.shell.close(PROGRAM, os::protocol::ShellCloseRequest{TOKEN});
        ASSERT_TRUE(kind.shown(s.shell).empty()) << kind.name;

        EXPECT_EQ(kind.open(s.shell, PROGRAM), os::ERROR_INVALID_PARAMETER) << kind.name << " sent again";
        EXPECT_TRUE(kind.shown(s.shell).empty()) << kind.name << ": " << kind.shown(s.shell).dump();
    }
}

TEST(RepeatedShellRequests, AnotherProcesssRequestWithTheSameTokenIsShown) {
    for (const Kind& kind : KINDS) {
        Shell s;
        ASSERT_EQ(kind.open(s.shell, PROGRAM), 0u) << kind.name;
        ASSERT_EQ(s.shell.act(kind.personEnds(kind.shown(s.shell)[0])), (Json{{"ok", true}})) << kind.name;
        // Tokens are each process's own: another's request with the same token is its own.
        EXPECT_EQ(kind.open(s.shell, PROGRAM + 1), 0u) << kind.name;
        EXPECT_EQ(kind.shown(s.shell).size(), 1u) << kind.name;
    }
}

}  // namespace
