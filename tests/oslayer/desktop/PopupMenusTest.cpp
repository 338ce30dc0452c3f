/*
 * Tests the popup menus of DesktopShell. openMenu takes a client, a process id and a request whose
 * items come as a flat list with depths, and menus() shows the open menu as nested JSON with an id
 * given by the shell. act() with menu.choose or menu.dismiss ends the menu and sends a MenuEnded
 * event to the opening client, carrying the request's token and the chosen command, or 0 for a
 * dismissal. Only one menu is shown at a time: opening another or clicking an icon dismisses the
 * one that is open.
 */
#include <functional>

#include <gtest/gtest.h>

#include "DesktopShell.h"
#include "oslayer/desktop/RecordingPeers.h"
#include "os/Errors.h"
#include "os/Shell.h"
#include "os/WindowResources.h"

namespace {

using desktoptests::RecordingPeers;
using os::desktop::DesktopShell;
using os::protocol::MenuEntry;
using Json = nlohmann::json;

constexpr std::uint32_t PID = 0x1234;
// The owner window carries PID in its upper 32 bits, and the shell checks this against the caller.
constexpr std::uint64_t OWNER = (std::uint64_t{PID} << 32) | 2;

os::protocol::PopupMenuOpenRequest trayMenu(std::uint64_t token) {
    os::protocol::PopupMenuOpenRequest request;
    request.token = token;
    request.owner = OWNER;
    request.x = 1200;
    request.y = 780;
    request.flags = os::TPM_RIGHTBUTTON | os::TPM_BOTTOMALIGN;
    // Depth 1 puts Contents inside the MF_POPUP entry before it, so the six entries show as five
    // top-level items. Separators and popups have command id 0.
    request.items = {
        MenuEntry{0, 32774, os::MF_DEFAULT, L"&Open control centre"},
        MenuEntry{0, 0, os::MF_SEPARATOR, L""},
        MenuEntry{0, 32773, os::MF_GRAYED, L"&Stop protection"},
        MenuEntry{0, 0, os::MF_POPUP, L"&Help"},
        MenuEntry{1, 32778, os::MF_CHECKED, L"&Contents\tF1"},
        MenuEntry{0, 32772, 0, L"E&xit"},
    };
    return request;
}

using Kind = os::protocol::ShellEvent::Kind;

struct Shell {
    Json menus() const { return shell.menus(); }
    RecordingPeers peers;
    DesktopShell shell{peers, 1280, 800, ""};
};

TEST(PopupMenus, AnOpenMenuIsSeenWithItsItemsAndPopups) {
    Shell s;
    ASSERT_EQ(s.shell.openMenu(1, PID, trayMenu(5)), 0u);
    const Json menus = s.menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]["owner"], "0x0000123400000002");
    EXPECT_EQ(menus[0]["x"], 1200);
    EXPECT_EQ(menus[0]["y"], 780);
    const Json items = menus[0]["items"];
    ASSERT_EQ(items.size(), 5u);
    // Every item shows all of its flags as booleans along with a list of sub-items, which is empty
    // here.
    EXPECT_EQ(items[0], (Json{{"id", 32774}, {"text", "&Open control centre"}, {"checked", false}, {"grayed", false},
                              {"separator", false}, {"default", true}, {"items", Json::array()}}));
    EXPECT_TRUE(items[1]["separator"].get<bool>());
    EXPECT_TRUE(items[2]["grayed"].get<bool>());
    ASSERT_EQ(items[3]["items"].size(), 1u);
    EXPECT_EQ(items[3]["items"][0]["text"], "&Contents\tF1");
    EXPECT_TRUE(items[3]["items"][0]["checked"].get<bool>());
    EXPECT_EQ(items[4]["id"], 32772);
}

TEST(PopupMenus, AChoiceOrADismissalEndsTheMenuForItsProcess) {
    struct Case {
        Json action;  // without the menu's id
        std::uint32_t command;
    };
    const Case cases[] = {
        {{{"action", "menu.choose"}, {"item", 32774}}, 32774},
        {{{"action", "menu.choose"}, {"item", 32778}}, 32778},
        {{{"action", "menu.dismiss"}}, 0},
    };
    for (const Case& c : cases) {
        Shell s;
        ASSERT_EQ(s.shell.openMenu(7, PID, trayMenu(5)), 0u);
        Json action = c.action;
        action["menu"] = s.menus()[0]["id"];
        EXPECT_EQ(s.shell.act(action), (Json{{"ok", true}})) << action.dump();
        ASSERT_EQ(s.peers.told.size(), 1u);
        EXPECT_EQ(s.peers.told[0].first, 7u);
        EXPECT_EQ(s.peers.told[0].second.kind, Kind::MenuEnded);
        EXPECT_EQ(s.peers.told[0].second.token, 5u);
        EXPECT_EQ(s.peers.told[0].second.value, c.command);
        EXPECT_TRUE(s.menus().empty());
    }
}

TEST(PopupMenus, ItemsThatCannotBeChosenAreRefused) {
    Shell s;
    ASSERT_EQ(s.shell.openMenu(1, PID, trayMenu(5)), 0u);
    const Json id = s.menus()[0]["id"];
    // These choices are refused: the grayed item, id 0 of the separator and the popup, and an id
    // the menu lacks. The menu stays open and nobody is told.
    for (std::int64_t item : {32773, 0, 12345}) {
        EXPECT_TRUE(s.shell.act({{"action", "menu.choose"}, {"menu", id}, {"item", item}}).contains("error")) << item;
    }
    EXPECT_TRUE(s.shell.act({{"action", "menu.dismiss"}, {"menu", 999}}).contains("error"));
    EXPECT_TRUE(s.peers.told.empty());
    EXPECT_EQ(s.menus().size(), 1u);
}

TEST(PopupMenus, AMenuOfAnotherProcessesWindowOrOutOfOrderIsRefused) {
    struct Case {
        const char* name;
        std::function<void(os::protocol::PopupMenuOpenRequest&)> change;
        os::DWORD error;
    };
    const Case cases[] = {
        {"another process's owner", [](auto& r) { r.owner = (std::uint64_t{7} << 32) | 2; }, os::ERROR_INVALID_WINDOW_HANDLE},
        {"no owner", [](auto& r) { r.owner = 0; }, os::ERROR_INVALID_WINDOW_HANDLE},
        {"unknown flag", [](auto& r) { r.flags |= 0x10000; }, os::ERROR_INVALID_PARAMETER},
        {"a level skipped", [](auto& r) { r.items[0].depth = 1; }, os::ERROR_INVALID_PARAMETER},
        {"unknown state", [](auto& r) { r.items[0].state = 0x4000; }, os::ERROR_INVALID_PARAMETER},
        {"too many items", [](auto& r) { r.items.resize(os::desktop::MAX_MENU_ITEMS + 1); }, os::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        Shell s;
        os::protocol::PopupMenuOpenRequest request = trayMenu(5);
        c.change(request);
        EXPECT_EQ(s.shell.openMenu(1, PID, request), c.error) << c.name;
        EXPECT_TRUE(s.menus().empty()) << c.name;
    }
}

TEST(PopupMenus, AnotherMenuOrAClickOnAnIconDismissesTheOpenOne) {
    Shell s;
    ASSERT_EQ(s.shell.openMenu(1, PID, trayMenu(5)), 0u);
    // Client 2 opens a menu for a window of process 0x99, and client 1's menu is first dismissed
    // with command 0.
    ASSERT_EQ(s.shell.openMenu(2, 0x99, [] {
        auto r = trayMenu(6);
        r.owner = (std::uint64_t{0x99} << 32) | 1;
        return r;
    }()), 0u);
    ASSERT_EQ(s.peers.told.size(), 1u);
    EXPECT_EQ(s.peers.told[0].first, 1u);
    EXPECT_EQ(s.peers.told[0].second.value, 0);
    EXPECT_EQ(s.menus().size(), 1u);

    // An icon added with no flags is enough to be clicked.
    os::protocol::NotifyIconRequest icon;
    icon.message = os::NIM_ADD;
    icon.window = OWNER;
    icon.id = 1;
    ASSERT_EQ(s.shell.notifyIcon(1, PID, icon), 0u);
    EXPECT_EQ(s.shell.act({{"action", "icon.click"}, {"icon", "0x0000123400000002/1"}}), (Json{{"ok", true}}));
    // of() keeps only the recorded events of one kind. The first end belongs to client 1 and the
    // second to client 2.
    const auto ends = s.peers.of(Kind::MenuEnded);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1].first, 2u);
    EXPECT_EQ(ends[1].second.value, 0);
    EXPECT_TRUE(s.menus().empty());
}

}  // namespace
