// The tray's notification-area icon against the session's running desktop: what the desktop shows
// of it (image, tooltip, balloon, menu), what the person's clicks do, its animations under the
// manual clock, and its return after the desktop starts again or the work area changes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/foundation/SampleTexts.h"
#include "frame/SystemTrayIcon.h"
#include "machine-core/DesktopClient.h"
#include "os/Dialog.h"
#include "os/TestClock.h"
#include "os/WindowResources.h"
#include "os/Windows.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

constexpr os::UINT ICON_ID = 152;
constexpr os::UINT CALLBACK_MESSAGE = 0x800A;
constexpr os::UINT_PTR DEFAULT_ITEM_POSITION = 0;

// The commands the icon's menu sent to the window that stands in for the hidden frame.
std::vector<os::UINT> commands;

os::LRESULT targetProcedure(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    if (message == os::WM_COMMAND) {
        commands.push_back(os::LOWORD(static_cast<os::DWORD>(wParam)));
        return 0;
    }
    return os::DefWindowProcW(window, message, wParam, lParam);
}

// Handles what the thread has waiting, as its message loop would.
void pumpMessages() {
    os::MSG message{};
    while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessageW(&message);
}

class SystemTrayIconTest : public ::testing::Test {
protected:
    explicit SystemTrayIconTest(const char* language = "EN_US") : texts(language) {}

    void SetUp() override {
        commands.clear();
        library = os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str());
        ASSERT_NE(library, nullptr) << os::GetLastError();
        os::AfxSetResourceHandle(library);
        shieldOwner.reset(loadIcon(150));
        alertOwner.reset(loadIcon(151));
        shieldIcon = shieldOwner.get();
        alertIcon = alertOwner.get();
        ASSERT_NE(shieldIcon, nullptr);
        ASSERT_NE(alertIcon, nullptr);
        os::WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = targetProcedure;
        windowClass.lpszClassName = L"TrayIconTarget";
        os::RegisterClassW(&windowClass);
        target = os::CreateWindowExW(0, L"TrayIconTarget", L"", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr);
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        icon.reset();
        os::DestroyWindow(target);
        shieldOwner.reset();
        alertOwner.reset();
        os::useHostClock();
        os::AfxSetResourceHandle(nullptr);
        os::FreeLibrary(library);
    }

    os::HICON loadIcon(os::WORD id) {
        return reinterpret_cast<os::HICON>(os::LoadImageW(library, os::MAKEINTRESOURCEW(id), os::IMAGE_ICON, 16, 16, 0));
    }
    // The tray's icon as the hidden frame makes it.
    void createIcon(const wchar_t* tooltip = L"KWZ Protection") {
        icon = std::make_unique<tray::CSystemTrayIcon>();
        ASSERT_TRUE(icon->Create(nullptr, CALLBACK_MESSAGE, tooltip, shieldIcon, ICON_ID, false));
        icon->SetTargetWindow(target);
        ASSERT_TRUE(icon->SetMenuDefault(DEFAULT_ITEM_POSITION, true));
    }

    os::detail::DesktopClient& desktop() {
        if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
        return *client;
    }
    Json state() { return Json::parse(desktop().state()); }
    Json act(const Json& action) { return Json::parse(desktop().act(action.dump())); }
    Json shownIcon() {
        const Json icons = state()["icons"];
        return icons.empty() ? Json::object() : icons[0];
    }
    // Moves the manual clock and lets the timers that came due run.
    void advance(os::DWORD milliseconds) {
        os::advanceManualClock(milliseconds);
        pumpMessages();
    }

    testsupport::TestMachine machine;
    traytest::SampleTexts texts;
    os::HMODULE library = nullptr;
    os::UniqueIcon shieldOwner;
    os::UniqueIcon alertOwner;
    os::HICON shieldIcon = nullptr;
    os::HICON alertIcon = nullptr;
    os::HWND target = nullptr;
    std::unique_ptr<tray::CSystemTrayIcon> icon;
    std::unique_ptr<os::detail::DesktopClient> client;
};

TEST_F(SystemTrayIconTest, CreateRefusesWhatTheNotificationAreaCannotShow) {
    const std::wstring longest(127, L'x');
    const std::wstring tooLong(128, L'x');
    struct Case {
        const char* name;
        const wchar_t* tooltip;
        os::UINT callback;
        os::DWORD balloonKind;
        bool created;
    } cases[] = {
        {"no tooltip", nullptr, CALLBACK_MESSAGE, os::NIIF_NONE, false},
        {"tooltip of 128", tooLong.c_str(), CALLBACK_MESSAGE, os::NIIF_NONE, false},
        {"callback below WM_APP", L"KWZ", 0x7FFF, os::NIIF_NONE, false},
        {"balloon kind 4", L"KWZ", CALLBACK_MESSAGE, 4, false},
        {"tooltip of 127", longest.c_str(), CALLBACK_MESSAGE, os::NIIF_INFO, true},
    };
    for (const Case& c : cases) {
        tray::CSystemTrayIcon made;
        EXPECT_EQ(made.Create(nullptr, c.callback, c.tooltip, shieldIcon,
                              ICON_ID, false, std::wstring(L"Protection is on"), L"KWZ", c.balloonKind, 10000),
                  c.created)
            << c.name;
        EXPECT_EQ(state()["icons"].size(), c.created ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(state()["icons"].empty()) << "a destroyed icon leaves the notification area";
}

TEST_F(SystemTrayIconTest, TheDesktopShowsTheIconItsTooltipAndItsBalloons) {
    // The balloon goes only when the program takes it away, not because its 15 s ran out on a busy
    // machine's real clock between the calls and the looks.
    ASSERT_EQ(act({{"action", "clock.hold"}}), (Json{{"ok", true}}));
    createIcon();
    Json shown = shownIcon();
    EXPECT_EQ(shown["tooltip"], "KWZ Protection");
    EXPECT_TRUE(shown["image"].is_string());
    EXPECT_TRUE(shown["balloon"].is_null());

    ASSERT_TRUE(icon->SetTooltip(L"KWZ Protection: 2 threats removed"));
    EXPECT_EQ(shownIcon()["tooltip"], "KWZ Protection: 2 threats removed");
    EXPECT_FALSE(icon->SetTooltip(nullptr));

    ASSERT_TRUE(icon->ShowBalloon(L"2 threats were removed", L"Threats removed", os::NIIF_WARNING, 15000));
    EXPECT_EQ(shownIcon()["balloon"], (Json{{"title", "Threats removed"},
                                            {"text", "2 threats were removed"},
                                            {"kind", "warning"},
                                            {"timeoutMs", 15000}}));
    // No text is no balloon call at all; an empty text takes the balloon away.
    EXPECT_FALSE(icon->ShowBalloon(nullptr, L"Threats removed", os::NIIF_INFO, 15000));
    EXPECT_TRUE(shownIcon()["balloon"].is_object());
    EXPECT_FALSE(icon->ShowBalloon(L"text", L"", 4, 15000));
    ASSERT_TRUE(icon->ShowBalloon(L"", L"", os::NIIF_NONE, 0));
    EXPECT_TRUE(shownIcon()["balloon"].is_null());

    ASSERT_TRUE(icon->RemoveIcon());
    EXPECT_TRUE(state()["icons"].empty());
}

// The icon's menu in each language: every item in the language's own words, whatever the menu
// resource holds, and the item the person chooses reaches the target.
struct MenuCase {
    const char* language;
    std::vector<std::string> texts;  // in the menu's order, the separator left out
    os::UINT chosen;
};

class SystemTrayIconMenuTest : public SystemTrayIconTest, public ::testing::WithParamInterface<MenuCase> {
protected:
    SystemTrayIconMenuTest() : SystemTrayIconTest(GetParam().language) {}
};

TEST_P(SystemTrayIconMenuTest, TheMenuShowsTheLanguagesTextsAndItsChoiceReachesTheTarget) {
    createIcon();
    ASSERT_EQ(act({{"action", "icon.rightclick"}, {"icon", shownIcon()["id"]}, {"x", 1100}, {"y", 780}}),
              (Json{{"ok", true}}));
    Json menu;
    // The person at the desktop chooses while the icon's thread tracks the menu.
    std::thread person([&] {
        os::detail::DesktopClient desktop(machine.root(), 1);
        Json menus;
        EXPECT_TRUE(waitUntil([&] { return !(menus = Json::parse(desktop.state())["menus"]).empty(); },
                              [&] { return desktop.state(); }));
        if (menus.empty()) return;
        menu = menus[0];
        desktop.act(Json{{"action", "menu.choose"}, {"menu", menu["id"]}, {"item", GetParam().chosen}}.dump());
    });
    const ::testing::AssertionResult chosen = waitUntil([&] {
        pumpMessages();
        return !commands.empty();
    }, [] { return std::string("no command came"); });
    person.join();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(commands, std::vector<os::UINT>{GetParam().chosen});
    ASSERT_FALSE(menu.is_null());
    EXPECT_EQ(menu["x"], 1100);
    std::vector<std::string> shown;
    for (const Json& item : menu["items"])
        if (item.contains("text") && item["text"].is_string() && !item["text"].get<std::string>().empty())
            shown.push_back(item["text"]);
    EXPECT_EQ(shown, GetParam().texts) << menu.dump();
    EXPECT_EQ(menu["items"][0]["default"], true) << menu.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, SystemTrayIconMenuTest,
    ::testing::Values(MenuCase{"EN_US", {"Open Control Center", "Help", "Stop protection", "Exit"}, tray::ID_HELP},
                      MenuCase{"DE_DE",
                               {"Kontrollzentrum öffnen", "Hilfe", "Schutz anhalten", "Beenden"},
                               tray::ID_EXIT}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.language); });

TEST_F(SystemTrayIconTest, ADoubleClickRunsTheDefaultItemAndAnotherIconsClicksAreIgnored) {
    createIcon();
    ASSERT_EQ(act({{"action", "icon.doubleclick"}, {"icon", shownIcon()["id"]}}), (Json{{"ok", true}}));
    ASSERT_TRUE(waitUntil([&] {
        pumpMessages();
        return !commands.empty();
    }, [] { return std::string("no command came"); }));
    EXPECT_EQ(commands, std::vector<os::UINT>{tray::ID_OPEN_CONTROL_CENTER});
    commands.clear();
    EXPECT_EQ(icon->SendMessage(CALLBACK_MESSAGE, ICON_ID + 1, os::WM_LBUTTONDBLCLK), 0);
    pumpMessages();
    EXPECT_TRUE(commands.empty());
}

// The desktop takes each icon the program sends as a new image; the icon object tells which it sent.
TEST_F(SystemTrayIconTest, AnimationsPlayInOrderAndRestoreTheIconAndThenTheTooltip) {
    os::useManualClock(1000);
    createIcon();
    tray::IconSet alert(200, 500, false);
    alert.Add(alertIcon);
    alert.Add(shieldIcon);
    alert.Add(alertIcon);
    alert.tooltip = L"Threat removed";
    tray::IconSet second(100, 300, false);
    second.Add(shieldIcon);
    second.Add(alertIcon);

    Json image = shownIcon()["image"];
    // True when the desktop got a new image since the last look.
    auto imageChanged = [&] {
        const Json now = shownIcon()["image"];
        const bool changed = now != image;
        image = now;
        return changed;
    };
    icon->QueueAnimation(alert);
    icon->QueueAnimation(second);
    EXPECT_EQ(icon->currentIcon(), alertIcon);
    EXPECT_TRUE(imageChanged());
    EXPECT_EQ(shownIcon()["tooltip"], "Threat removed");
    advance(199);
    EXPECT_FALSE(imageChanged()) << "a frame stays its interval";
    advance(1);
    EXPECT_EQ(icon->currentIcon(), shieldIcon);
    EXPECT_TRUE(imageChanged());
    advance(200);
    EXPECT_EQ(icon->currentIcon(), alertIcon);
    advance(200);
    EXPECT_EQ(icon->queuedAnimations(), 1u) << "the second set plays once the first ends";
    EXPECT_EQ(icon->currentIcon(), shieldIcon);
    advance(100);
    EXPECT_EQ(icon->currentIcon(), alertIcon);
    advance(100);
    EXPECT_EQ(icon->queuedAnimations(), 0u);
    EXPECT_EQ(icon->currentIcon(), shieldIcon) << "the icon from before the first set is back";
    EXPECT_TRUE(imageChanged());
    EXPECT_EQ(shownIcon()["tooltip"], "Threat removed");
    advance(300);
    EXPECT_EQ(shownIcon()["tooltip"], "KWZ Protection");
}

// The agent stopped while an animation played: the state's icon and tooltip are the ones that stay
// once the animation has ended and its tooltip's time is up, not those from before it.
TEST_F(SystemTrayIconTest, AStateChangedDuringAnAnimationOutlastsIt) {
    os::useManualClock(1000);
    createIcon();
    tray::IconSet alert(200, 500, false);
    alert.Add(alertIcon);
    alert.Add(shieldIcon);
    alert.tooltip = L"Threat removed";
    icon->QueueAnimation(alert);
    advance(200);

    EXPECT_TRUE(icon->SetStateIcon(alertIcon, 1));
    EXPECT_EQ(icon->currentIcon(), shieldIcon) << "the animation goes on";
    EXPECT_TRUE(icon->SetTooltip(L"KWZ Protection - stopped"));
    EXPECT_EQ(shownIcon()["tooltip"], "KWZ Protection - stopped");
    advance(200);
    EXPECT_EQ(icon->queuedAnimations(), 0u);
    EXPECT_EQ(icon->currentIcon(), alertIcon) << "the state's icon, not the one from before the animation";
    advance(500);
    EXPECT_EQ(shownIcon()["tooltip"], "KWZ Protection - stopped");
}

TEST_F(SystemTrayIconTest, AnEmptyIconSetIsDroppedAndTheNextOnePlays) {
    os::useManualClock(1000);
    createIcon();
    tray::IconSet empty(200, 0, false);
    empty.tooltip = L"never shown";
    tray::IconSet alert(200, 0, false);
    alert.Add(alertIcon);

    icon->QueueAnimation(empty);
    EXPECT_EQ(icon->queuedAnimations(), 0u);
    EXPECT_EQ(icon->currentIcon(), shieldIcon);
    EXPECT_EQ(shownIcon()["tooltip"], "KWZ Protection");
    icon->QueueAnimation(alert);
    EXPECT_EQ(icon->currentIcon(), alertIcon);
    advance(200);
    EXPECT_EQ(icon->queuedAnimations(), 0u);
    EXPECT_EQ(icon->currentIcon(), shieldIcon);
}

TEST_F(SystemTrayIconTest, ADesktopStartedAgainShowsTheIconWithItsCurrentTooltip) {
    tray::registerTaskbarCreatedMessage();
    ASSERT_NE(tray::taskbarCreatedMessage, 0u);
    createIcon();
    ASSERT_TRUE(icon->SetTooltip(L"KWZ Protection: up to date"));
    machine.killDesktop();
    client.reset();
    std::string seen;
    EXPECT_TRUE(waitUntil([&] {
        pumpMessages();
        try {
            const Json icons = state()["icons"];
            seen = icons.dump();
            return icons.size() == 1 && icons[0]["tooltip"] == "KWZ Protection: up to date";
        } catch (const std::exception& failure) {
            seen = failure.what();
            client.reset();
            return false;
        }
    }, [&] { return seen; }));
    EXPECT_FALSE(icon->isHidden());
}

// A change of the work area puts the icon back into a notification area that lost it, with its
// current tooltip; the change of another setting, or of the work area while the icon is hidden,
// adds nothing.
TEST_F(SystemTrayIconTest, AChangedWorkAreaAddsTheIconAgain) {
    constexpr os::WPARAM SPI_SETDESKWALLPAPER = 20;
    constexpr os::WPARAM SPI_SETWORKAREA = 47;
    struct Case {
        const char* what;
        bool hidden;
        os::WPARAM setting;
        bool shown;
    };
    const Case cases[] = {
        {"work area", false, SPI_SETWORKAREA, true},
        {"another setting", false, SPI_SETDESKWALLPAPER, false},
        {"hidden icon", true, SPI_SETWORKAREA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        icon = std::make_unique<tray::CSystemTrayIcon>();
        ASSERT_TRUE(icon->Create(nullptr, CALLBACK_MESSAGE, L"KWZ Protection", shieldIcon, ICON_ID, c.hidden));
        ASSERT_TRUE(icon->SetTooltip(L"KWZ Protection: up to date"));
        // The notification area loses the icon behind the program's back.
        os::NOTIFYICONDATAW data{};
        data.cbSize = os::NOTIFYICONDATAW_V2_SIZE;
        data.hWnd = icon->GetSafeHwnd();
        data.uID = ICON_ID;
        EXPECT_EQ(os::Shell_NotifyIconW(os::NIM_DELETE, &data) != os::FALSE, !c.hidden);
        ASSERT_TRUE(state()["icons"].empty());

        ASSERT_TRUE(os::PostMessageW(os::HWND_BROADCAST, os::WM_SETTINGCHANGE, c.setting, 0));
        pumpMessages();
        const Json icons = state()["icons"];
        ASSERT_EQ(icons.size(), c.shown ? 1u : 0u) << icons.dump();
        if (c.shown) {
            EXPECT_EQ(icons[0]["tooltip"], "KWZ Protection: up to date");
            EXPECT_FALSE(icon->isHidden());
        }
        icon.reset();
    }
}

}  // namespace
