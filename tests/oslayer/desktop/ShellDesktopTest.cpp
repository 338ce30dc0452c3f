// The notification area, message boxes and popup menus between a program and its session's
// desktop, as real processes: the program runs as a child of the test, the test acts as the person
// at the desktop through the desktop's socket. The program shows what it received in its icon's
// tooltip, which the test reads from the session's state.
#include <signal.h>

#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "machine-core/DesktopClient.h"
#include "oslayer/resources/IconFiles.h"
#include "os/Errors.h"
#include "os/Shell.h"
#include "os/System.h"
#include "os/Text.h"
#include "os/WindowResources.h"
#include "os/Windows.h"
#include "support/ChildProcess.h"
#include "support/DesktopRecord.h"
#include "support/ProgramRun.h"
#include "support/TestMachine.h"
#include "oslayer/desktop/DesktopStartedAgain.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;

constexpr os::UINT ICON_ID = 152;
constexpr os::UINT CALLBACK_MESSAGE = os::WM_APP + 10;
// Posted by the program to itself just before its box opens; handling it while the box is open
// shows the box's loop dispatches posts.
constexpr os::UINT POSTED_DURING_BOX = os::WM_APP + 11;
constexpr os::UINT_PTR BOX_TIMER = 1;
// The timer's period, 20 ms.
constexpr os::UINT BOX_TIMER_MS = 20;

// Three items, the separator counted, as the menu test expects.
const char* const MENU =
    "POPUP \"Tray\"\n"
    "BEGIN\n"
    "    MENUITEM \"&Open control centre\", 32774\n"
    "    MENUITEM SEPARATOR\n"
    "    MENUITEM \"E&xit\", 32772\n"
    "END\n";

// ---- The program --------------------------------------------------------------------------------

// What the program received so far; its tooltip shows it as "name=value;..." in name order.
struct Seen {
    // A std::map, so the tooltip lists names in sorted order.
    std::map<std::string, std::string> values;
    // For values {"added": "1", "mouse": "513,514"} it gives "added=1;mouse=513,514;".
    std::string tooltip() const {
        std::string text;
        for (const auto& [name, value] : values) text += name + "=" + value + ";";
        return text;
    }
    // The first value is stored as is and later ones after a comma: appending "1" then "2" gives
    // "1,2".
    void append(const std::string& name, const std::string& value) {
        std::string& list = values[name];
        list += list.empty() ? value : "," + value;
    }
};

// The child process's whole state, shared with the window procedure through the global pointer.
struct Program {
    os::HWND window = nullptr;
    os::HICON icon = nullptr;
    os::HMENU menu = nullptr;
    os::UINT taskbarCreated = 0;
    bool boxOnTimer = false;
    bool quitDuringBox = false;
    int boxResult = -1;
    os::DWORD boxError = 0;
    Seen seen;

    // Builds the data anew on each call from the current Seen, so every call also carries the
    // latest tooltip.
    bool notify(os::DWORD message, os::UINT flags) {
        os::NOTIFYICONDATAW data;
        std::memset(&data, 0, sizeof data);
        data.cbSize = sizeof data;
        data.hWnd = window;
        data.uID = ICON_ID;
        data.uFlags = flags;
        data.uCallbackMessage = CALLBACK_MESSAGE;
        data.hIcon = icon;
        // At most 127 characters are copied; memset left the last of szTip's 128 zero, so a long
        // tooltip stays terminated.
        std::wcsncpy(data.szTip, os::utf8ToWide(seen.tooltip()).c_str(), 127);
        // Balloon fields are filled only when NIF_INFO is asked for.
        if ((flags & os::NIF_INFO) != 0) {
            std::wcscpy(data.szInfo, L"3 threats were removed");
            std::wcscpy(data.szInfoTitle, L"Threats removed");
            data.dwInfoFlags = os::NIIF_WARNING;
            data.uTimeout = 15000;
        }
        return os::Shell_NotifyIconW(message, &data) != 0;
    }
    // Sends only the tooltip, which is how each handler reports what it received.
    void show() { notify(os::NIM_MODIFY, os::NIF_TIP); }
};

// Set by the child's main before the window exists; until then, and for other windows, the
// procedure passes messages on to DefWindowProcW.
Program* program = nullptr;

void trackMenu() {
    // Reads where the desktop put the cursor; the menu test expects the point of its right click.
    os::SetForegroundWindow(program->window);
    os::POINT cursor{};
    os::GetCursorPos(&cursor);
    program->seen.values["cursor"] = std::to_string(cursor.x) + "/" + std::to_string(cursor.y);
    const os::BOOL result =
        os::TrackPopupMenu(os::GetSubMenu(program->menu, 0), os::TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, program->window, nullptr);
    // Records the call's result and the last error, as "menu=<result>/<error>".
    program->seen.values["menu"] = std::to_string(result) + "/" + std::to_string(os::GetLastError());
    os::PostMessageW(program->window, os::WM_NULL, 0, 0);
    program->show();
}

os::LRESULT programProcedure(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    if (program == nullptr || window != program->window) return os::DefWindowProcW(window, message, wParam, lParam);
    Seen& seen = program->seen;
    // The icon's callback message: lParam holds the mouse event, and a right button release opens
    // the menu.
    if (message == CALLBACK_MESSAGE && wParam == ICON_ID) {
        seen.append("mouse", std::to_string(lParam));
        program->show();
        if (lParam == os::WM_RBUTTONUP) trackMenu();
        return 0;
    }
    if (message == os::WM_COMMAND) {
        // The chosen item's id is the low word of wParam.
        seen.append("command", std::to_string(os::LOWORD(wParam)));
        program->show();
        return 0;
    }
    // The check for zero keeps a failed registration, which returns 0, from treating every WM_NULL
    // as TaskbarCreated.
    if (message == program->taskbarCreated && message != 0) {
        // As the tray program does: the icon goes and comes back. Whether the removal finds the icon
        // depends on whether the icon was announced again first; the addition works either way.
        const bool removed = program->notify(os::NIM_DELETE, 0);
        const bool added = program->notify(os::NIM_ADD, os::NIF_MESSAGE | os::NIF_ICON | os::NIF_TIP);
        seen.append("taskbar", std::string(removed ? "removed" : "none") + "+" + (added ? "added" : "refused"));
        program->show();
        return 0;
    }
    if (message == os::WM_TIMER && wParam == BOX_TIMER) {
        // The tick count lives in Seen, so the tooltip shows it.
        const int ticks = seen.values.count("ticks") ? std::stoi(seen.values["ticks"]) + 1 : 1;
        seen.values["ticks"] = std::to_string(ticks);
        program->show();
        // Only the first tick opens the box; later ticks arrive inside the box's own wait and only
        // count, which the box test relies on.
        if (ticks == 1 && program->boxOnTimer) {
            // Posted before the box opens, so it is waiting when the box's loop starts.
            os::PostMessageW(window, POSTED_DURING_BOX, 0, 0);
            const int answer = os::MessageBoxW(window, L"Remove the threat?", L"KWZ Protection",
                                               os::MB_YESNO | os::MB_ICONEXCLAMATION | os::MB_DEFBUTTON2);
            program->boxResult = answer;
            program->boxError = os::GetLastError();
            seen.values["box"] = std::to_string(answer);
            // The timer is killed only after the box returns, so it ticks on while the box is
            // open.
            os::KillTimer(window, BOX_TIMER);
            program->show();
        }
        return 0;
    }
    if (message == POSTED_DURING_BOX) {
        // In "quit" mode the quit arrives while the box is open; the box must end and the quit
        // must still end the loop in main.
        if (program->quitDuringBox) os::PostQuitMessage(0);
        seen.values["posted"] = "1";
        program->show();
        return 0;
    }
    return os::DefWindowProcW(window, message, wParam, lParam);
}

// The program: a window with an icon in the notification area, with a balloon; "box" opens a
// message box from its first timer tick, "quit" too and ends its loops while the box is open (its
// exit status then says whether the box ended as Windows ends it: 0 with 1223).
constexpr int BOX_NOT_ENDED_BY_QUIT = 20;

// Exit codes 10 through 16 each name the setup step that failed.
KWZ_CHILD_MAIN(ShellProgram) {
    Program state;
    program = &state;
    const std::string mode = arguments.empty() ? "" : arguments[0];
    state.boxOnTimer = mode == "box" || mode == "quit";
    state.quitDuringBox = mode == "quit";
    state.taskbarCreated = os::RegisterWindowMessageW(L"TaskbarCreated");
    const os::HMODULE library = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
    if (library == nullptr) return 10;
    state.icon = reinterpret_cast<os::HICON>(
        os::LoadImageW(library, os::MAKEINTRESOURCEW(ICON_ID), os::IMAGE_ICON, 16, 16, os::LR_DEFAULTCOLOR));
    state.menu = os::LoadMenuW(library, os::MAKEINTRESOURCEW(ICON_ID));
    if (state.icon == nullptr || state.menu == nullptr) return 11;
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = programProcedure;
    windowClass.lpszClassName = L"ShellTestProgram";
    if (os::RegisterClassW(&windowClass) == 0) return 12;
    state.window = os::CreateWindowExW(0, L"ShellTestProgram", L"Shell test", os::WS_POPUP, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
    if (state.window == nullptr) return 13;
    // Set before the first NIM_ADD, so the first tooltip already reads "added=1;".
    state.seen.values["added"] = "1";
    if (!state.notify(os::NIM_ADD, os::NIF_MESSAGE | os::NIF_ICON | os::NIF_TIP)) return 14;
    // The balloon is added last; startProgram waits on it to know setup is done.
    if (!state.notify(os::NIM_MODIFY, os::NIF_INFO)) return 15;
    // The timer is started only in "box" and "quit" modes.
    if (state.boxOnTimer && os::SetTimer(state.window, BOX_TIMER, BOX_TIMER_MS, nullptr) == 0) return 16;
    os::MSG message{};
    while (os::GetMessageW(&message, nullptr, 0, 0) > 0) os::DispatchMessageW(&message);
    // Exit 0 only when the box returned 0 with ERROR_CANCELLED; otherwise 20.
    if (state.quitDuringBox) return state.boxResult == 0 && state.boxError == os::ERROR_CANCELLED ? 0 : BOX_NOT_ENDED_BY_QUIT;
    return 0;
}

// ---- The tests ----------------------------------------------------------------------------------

class ShellDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.createFile("drive_c/Kwz/PanelShared.dll/icons/152.ico",
                           testsupport::iconFile({{16, 32, testsupport::bitmapImage(16, 32)}}));
        machine.createFile("drive_c/Kwz/PanelShared.dll/menus/152.menu", MENU);
    }

    void startProgram(const std::vector<std::string>& arguments = {}) {
        // The balloon's time passes only when a test says so: on a busy machine its 15 s could run
        // out on the real clock before the test has looked at it or clicked it.
        ASSERT_EQ(act({{"action", "clock.hold"}}), (Json{{"ok", true}}));
        // Keeps the child so tests can reach the process later.
        child = &machine.start(testsupport::childCommand("ShellProgram", arguments));
        // The program has started once its icon shows the balloon it adds last.
        ASSERT_TRUE(testsupport::waitUntil([&] { return icon().contains("balloon") && icon()["balloon"].is_object(); },
                                           [&] { return state().dump(); }));
    }

    os::detail::DesktopClient& desktop() {
        // Connects on first use; resetting client makes the next call connect again, as after the
        // desktop is killed.
        if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
        return *client;
    }
    Json state() { return Json::parse(desktop().state()); }
    Json act(const Json& action) { return Json::parse(desktop().act(action.dump())); }
    // The program's icon, or an empty object while it has none.
    Json icon() {
        // The program adds one icon, so the first is its own.
        const Json icons = state()["icons"];
        return icons.empty() ? Json::object() : icons[0];
    }
    bool tooltipHas(const std::string& part) {
        const Json shown = icon();
        return shown.contains("tooltip") && shown["tooltip"].get<std::string>().find(part) != std::string::npos;
    }
    // An EXPECT, not an ASSERT: a tooltip that never shows fails the test but lets it go on.
    void waitForTooltip(const std::string& part) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return tooltipHas(part); },
                                           [&] { return "waiting for " + part + " in " + icon().dump(); }));
    }

    // Ends the desktop and waits for the one started again to show the first of `list` ("boxes",
    // "menus"), which the program sends again; null when it never does.
    Json shownAgainByADesktopStartedAgain(const std::string& list) {
        // Needs the member client so it can drop the connection to the ended desktop and use a new
        // one.
        return desktoptest::shownAgainByADesktopStartedAgain(machine, client, list);
    }

    testsupport::TestMachine machine;
    // Declared after machine, so the connection closes before the machine is destroyed.
    std::unique_ptr<os::detail::DesktopClient> client;
    testsupport::ChildProcess* child = nullptr;
};

TEST_F(ShellDesktopTest, AProgramsIconIsSeenWithItsTooltipBalloonAndImage) {
    startProgram();
    const Json shown = icon();
    // The balloon call sends NIF_INFO alone, so the tooltip is still the one set on add.
    EXPECT_EQ(shown["tooltip"], "added=1;");
    EXPECT_EQ(shown["balloon"], (Json{{"title", "Threats removed"},
                                      {"text", "3 threats were removed"},
                                      {"kind", "warning"},
                                      {"timeoutMs", 15000}}));
    EXPECT_TRUE(shown["image"].is_string());
    // Past its first 18 characters the id ends with "/" and the icon's uID, 152.
    EXPECT_EQ(shown["id"].get<std::string>().substr(18), "/152");
    // The desktop's record has the balloon too, for whoever reads it after the balloon has gone.
    EXPECT_EQ(testsupport::describe(testsupport::balloonsShown(machine.root())),
              (Json{{{"icon", shown["id"]}, {"title", "Threats removed"}, {"text", "3 threats were removed"},
                     {"kind", "warning"}}}));
}

TEST_F(ShellDesktopTest, ClicksReachTheProgramAsItsCallbackMessage) {
    startProgram();
    const std::string id = icon()["id"];
    // Each click arrives as the callback message; the tooltip then lists the mouse values in order
    // of arrival.
    ASSERT_EQ(act({{"action", "icon.click"}, {"icon", id}, {"x", 1200}, {"y", 790}}), (Json{{"ok", true}}));
    waitForTooltip("mouse=513,514;");
    ASSERT_EQ(act({{"action", "icon.doubleclick"}, {"icon", id}}), (Json{{"ok", true}}));
    // A double click adds four more values after the two of the single click.
    waitForTooltip("mouse=513,514,513,514,515,514;");
    ASSERT_EQ(act({{"action", "balloon.click"}, {"icon", id}}), (Json{{"ok", true}}));
    // Clicking the balloon sends NIN_BALLOONUSERCLICK and ends the balloon.
    waitForTooltip("," + std::to_string(os::NIN_BALLOONUSERCLICK) + ";");
    EXPECT_TRUE(icon()["balloon"].is_null());
}

TEST_F(ShellDesktopTest, ABalloonEndsWhenItsTimeOnTheDesktopsClockIsUp) {
    startProgram();
    // One millisecond short of the balloon's 15000 ms, so it must still show.
    ASSERT_EQ(act({{"action", "clock.advance"}, {"ms", 14999}}), (Json{{"ok", true}}));
    EXPECT_TRUE(icon()["balloon"].is_object()) << "a balloon shows for all of its 15 s";
    // The last millisecond reaches 15000 and ends the balloon, and the program hears
    // NIN_BALLOONTIMEOUT.
    ASSERT_EQ(act({{"action", "clock.advance"}, {"ms", 1}}), (Json{{"ok", true}}));
    EXPECT_TRUE(icon()["balloon"].is_null());
    waitForTooltip("mouse=" + std::to_string(os::NIN_BALLOONTIMEOUT) + ";");
    // With no balloon left, clicking it is refused with this error.
    EXPECT_EQ(act({{"action", "balloon.click"}, {"icon", icon()["id"]}}), (Json{{"error", "the icon shows no balloon"}}));
}

TEST_F(ShellDesktopTest, AMenuChoiceReachesTheOwnerAtTheCursor) {
    startProgram();
    // The right click makes trackMenu read the cursor, so the menu must open at 1100/780.
    ASSERT_EQ(act({{"action", "icon.rightclick"}, {"icon", icon()["id"]}, {"x", 1100}, {"y", 780}}), (Json{{"ok", true}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !state()["menus"].empty(); }, [&] { return state().dump(); }));
    const Json menu = state()["menus"][0];
    EXPECT_EQ(menu["x"], 1100);
    EXPECT_EQ(menu["y"], 780);
    ASSERT_EQ(menu["items"].size(), 3u);
    EXPECT_EQ(menu["items"][0]["text"], "&Open control centre");
    // Choosing item 32774 posts it to the owner as WM_COMMAND.
    ASSERT_EQ(act({{"action", "menu.choose"}, {"menu", menu["id"]}, {"item", 32774}}), (Json{{"ok", true}}));
    waitForTooltip("command=32774;");
    EXPECT_TRUE(tooltipHas("cursor=1100/780;"));
    // TrackPopupMenu returned 1 once an item was chosen.
    EXPECT_TRUE(tooltipHas("menu=1/"));
    EXPECT_TRUE(state()["menus"].empty());
}

TEST_F(ShellDesktopTest, AnOpenMenuIsShownAgainByADesktopStartedAgain) {
    startProgram();
    ASSERT_EQ(act({{"action", "icon.rightclick"}, {"icon", icon()["id"]}}), (Json{{"ok", true}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !state()["menus"].empty(); }, [&] { return state().dump(); }));
    // Kills the desktop and gets the same menu from the desktop started again, then chooses from
    // it there.
    const Json menu = shownAgainByADesktopStartedAgain("menus");
    ASSERT_TRUE(menu.is_object());
    EXPECT_EQ(menu["items"][0]["text"], "&Open control centre");
    ASSERT_EQ(act({{"action", "menu.choose"}, {"menu", menu["id"]}, {"item", 32774}}), (Json{{"ok", true}}));
    waitForTooltip("command=32774;");
}

// The person at the machine's command line acts as the browser would.
testsupport::ProgramRun actFromTheCommandLine(testsupport::TestMachine& machine, const Json& action) {
    return testsupport::runProgram({OSLAYER_MACHINE_PROGRAM, "desktop", machine.root(), "act", action.dump()});
}

TEST_F(ShellDesktopTest, ADismissedMenuEndsWithNothingChosen) {
    startProgram();
    ASSERT_EQ(actFromTheCommandLine(machine, {{"action", "icon.rightclick"}, {"icon", icon()["id"]}}).status, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !state()["menus"].empty(); }, [&] { return state().dump(); }));
    const Json id = state()["menus"][0]["id"];
    // Item 1 is not in the menu, so the choice is refused and the menu stays open.
    const testsupport::ProgramRun refused = actFromTheCommandLine(machine, {{"action", "menu.choose"}, {"menu", id}, {"item", 1}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("error"), std::string::npos) << refused.output;
    ASSERT_EQ(actFromTheCommandLine(machine, {{"action", "menu.dismiss"}, {"menu", id}}).status, 0);
    // A dismissed menu makes TrackPopupMenu return 0 with last error 0, and no WM_COMMAND follows.
    waitForTooltip("menu=0/0;");
    EXPECT_FALSE(tooltipHas("command="));
}

TEST_F(ShellDesktopTest, AMessageBoxInATimerLetsTheThreadsTimersAndPostsRunUntilAnswered) {
    startProgram({"box"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !state()["boxes"].empty(); }, [&] { return state().dump(); }));
    const Json box = state()["boxes"][0];
    EXPECT_EQ(box["caption"], "KWZ Protection");
    EXPECT_EQ(box["text"], "Remove the threat?");
    EXPECT_EQ(box["icon"], "warning");
    // MB_YESNO gives two buttons; MB_ICONEXCLAMATION shows as "warning".
    EXPECT_EQ(box["buttons"], (Json{"yes", "no"}));
    // MB_DEFBUTTON2 names the second button, index 1 counted from 0.
    EXPECT_EQ(box["defaultButton"], 1);
    // While the box waits, the timer keeps ticking and the posted message is handled.
    waitForTooltip("posted=1;");
    // At least three ticks mean two or more came while the box was open.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const std::string tip = icon()["tooltip"];
        const auto at = tip.find("ticks=");
        return at != std::string::npos && std::stoi(tip.substr(at + 6)) >= 3;
    }, [&] { return icon().dump(); }));
    // The box has not returned while it waits for its answer.
    EXPECT_FALSE(tooltipHas("box="));
    ASSERT_EQ(act({{"action", "box.answer"}, {"box", box["id"]}, {"button", "no"}}), (Json{{"ok", true}}));
    // Answering "no" makes MessageBoxW return IDNO.
    waitForTooltip("box=" + std::to_string(os::IDNO) + ";");
    EXPECT_TRUE(state()["boxes"].empty());
}

TEST_F(ShellDesktopTest, AnOpenBoxIsShownAgainByADesktopStartedAgain) {
    startProgram({"box"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !state()["boxes"].empty(); }, [&] { return state().dump(); }));
    const Json box = shownAgainByADesktopStartedAgain("boxes");
    ASSERT_TRUE(box.is_object());
    EXPECT_EQ(box["text"], "Remove the threat?");
    ASSERT_EQ(act({{"action", "box.answer"}, {"box", box["id"]}, {"button", "yes"}}), (Json{{"ok", true}}));
    // The answer given on the new desktop reaches the box the program opened before.
    waitForTooltip("box=" + std::to_string(os::IDYES) + ";");
}

TEST_F(ShellDesktopTest, TheThreadsQuitEndsAnOpenBoxAndReachesTheLoopAround) {
    // No startProgram: in "quit" mode the box ends by itself, so the test needs only the exit
    // status and the empty box list.
    testsupport::ChildProcess& program = machine.start(testsupport::childCommand("ShellProgram", {"quit"}));
    ASSERT_EQ(program.wait(testsupport::TestMachine::PROCESS_TIMEOUT), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return state()["boxes"].empty(); }, [&] { return state().dump(); }));
}

TEST_F(ShellDesktopTest, ADesktopStartedAgainBringsTaskbarCreatedAndTheIconBack) {
    startProgram();
    const pid_t first = desktop().desktopPid();
    // SIGKILL ends the desktop at once; the stale connection is dropped right after.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    client.reset();
    // The program reconnects to the desktop that starts again, which tells it "TaskbarCreated".
    std::string seen;
    // While the desktop is down, state() throws; the catch drops the connection so the next try
    // reconnects.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        try {
            seen = icon().dump();
            // "+added" shows the program heard TaskbarCreated and added its icon again.
            return tooltipHas("+added;");
        } catch (const std::exception& failure) {
            seen = failure.what();
            client.reset();
            return false;
        }
    }, [&] { return seen; }));
    EXPECT_NE(desktop().desktopPid(), first);
    EXPECT_EQ(state()["icons"].size(), 1u);
    // The icon's addition after the restart was not refused.
    EXPECT_FALSE(tooltipHas("refused"));
}

TEST_F(ShellDesktopTest, WhileNoDesktopCanStartTheShellCallsFail) {
    ::setenv("OSLAYER_DESKTOP", "/nonexistent/oslayer-desktop", 1);
    const os::HMODULE library = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
    ASSERT_NE(library, nullptr);
    os::UniqueMenu menu(os::LoadMenuW(library, os::MAKEINTRESOURCEW(ICON_ID)));
    ASSERT_TRUE(menu);
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = os::DefWindowProcW;
    windowClass.lpszClassName = L"NoDesktop";
    ASSERT_NE(os::RegisterClassW(&windowClass), 0);
    const os::HWND window =
        os::CreateWindowExW(0, L"NoDesktop", L"", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    os::NOTIFYICONDATAW data;
    std::memset(&data, 0, sizeof data);
    // The V2 size passes the call's own checks, so the failure comes from the missing desktop.
    data.cbSize = os::NOTIFYICONDATAW_V2_SIZE;
    data.hWnd = window;
    data.uID = ICON_ID;
    data.uFlags = os::NIF_TIP;
    std::wcscpy(data.szTip, L"Protected");
    os::SetLastError(0);
    EXPECT_FALSE(os::Shell_NotifyIconW(os::NIM_ADD, &data));
    EXPECT_EQ(os::GetLastError(), os::RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(os::MessageBoxW(window, L"Remove?", L"KWZ", os::MB_YESNO), 0);
    EXPECT_EQ(os::GetLastError(), os::RPC_S_SERVER_UNAVAILABLE);
    // The failed box leaves its owner enabled.
    EXPECT_TRUE(os::IsWindowEnabled(window)) << "a box that was not shown leaves its owner as it was";
    EXPECT_FALSE(os::TrackPopupMenu(os::GetSubMenu(menu.get(), 0), 0, 10, 10, 0, window, nullptr));
    EXPECT_EQ(os::GetLastError(), os::RPC_S_SERVER_UNAVAILABLE);
    ::unsetenv("OSLAYER_DESKTOP");
    os::DestroyWindow(window);
    os::FreeLibrary(library);
}

TEST_F(ShellDesktopTest, WithReturnCmdTheChoiceIsReturnedAndNothingPosted) {
    const os::HMODULE library = os::LoadLibraryW(L"C:\\Kwz\\PanelShared.dll");
    ASSERT_NE(library, nullptr);
    os::UniqueMenu menu(os::LoadMenuW(library, os::MAKEINTRESOURCEW(ICON_ID)));
    ASSERT_TRUE(menu);
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = os::DefWindowProcW;
    windowClass.lpszClassName = L"ReturnCmd";
    ASSERT_NE(os::RegisterClassW(&windowClass), 0);
    const os::HWND window =
        os::CreateWindowExW(0, L"ReturnCmd", L"", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The person chooses from another thread while this one tracks the menu. The call waits for the
    // choice without a deadline, so a menu that shows after the person's deadline is chosen all the
    // same: the call returns and the test fails, instead of waiting until ctest's time-out.
    std::atomic<bool> returned{false};
    ::testing::AssertionResult inTime = ::testing::AssertionSuccess();
    // The person's thread polls for the menu, then chooses the last item.
    std::thread person([&] {
        os::detail::DesktopClient desktop(machine.root(), 1);
        Json menus;
        // Stores the menus it read while testing, so a later choice uses the menu found.
        const auto shown = [&] { return !(menus = Json::parse(desktop.state())["menus"]).empty(); };
        inTime = testsupport::waitUntil(shown, [&] { return desktop.state(); });
        // After the deadline it waits on until the call has returned or the menu has shown.
        if (!inTime) testsupport::waitWithoutDeadline([&] { return returned || shown(); });
        // No menu means the call returned without one, and nothing is chosen.
        if (!menus.empty()) desktop.act(Json{{"action", "menu.choose"}, {"menu", menus[0]["id"]}, {"item", 32772}}.dump());
    });
    const os::BOOL chosen =
        os::TrackPopupMenu(os::GetSubMenu(menu.get(), 0), os::TPM_RETURNCMD, 100, 700, 0, window, nullptr);
    // Set once the call returns, which ends the person's wait without deadline.
    returned = true;
    person.join();
    EXPECT_TRUE(inTime) << "the menu did not show in time";
    // TPM_RETURNCMD makes the call return the chosen item's id.
    EXPECT_EQ(chosen, 32772);
    os::MSG message{};
    // No WM_COMMAND is left for the window.
    EXPECT_FALSE(os::PeekMessageW(&message, window, os::WM_COMMAND, os::WM_COMMAND, os::PM_REMOVE));
    os::DestroyWindow(window);
    os::FreeLibrary(library);
}

// A thread that made no window and took no message before its box gets its queue with the box: a
// post to it from the moment the box shows is taken, and the answer, however soon it comes, wakes it.
TEST_F(ShellDesktopTest, AThreadWithoutWindowsHasItsQueueFromTheMomentItsBoxShows) {
    // Written by the box's thread before it opens the box, read by the test to post to it.
    std::atomic<os::DWORD> boxThread{0};
    std::future<int> answer = std::async(std::launch::async, [&] {
        boxThread = os::GetCurrentThreadId();
        return os::MessageBoxW(nullptr, L"Remove the threat?", L"KWZ Protection", os::MB_YESNO);
    });
    Json box;
    EXPECT_TRUE(testsupport::waitUntil([&] { return !(box = state()["boxes"]).empty(); }, [&] { return state().dump(); }));
    // PostThreadMessageW succeeds only for a thread that has a queue; this thread gets it with its
    // box.
    EXPECT_TRUE(os::PostThreadMessageW(boxThread, os::WM_APP, 0, 0)) << os::GetLastError();
    // Answers only a box that showed, so a failed wait does not index an empty list.
    if (!box.empty()) act({{"action", "box.answer"}, {"box", box[0]["id"]}, {"button", "no"}});
    // If the box never returns, a quit posted to its thread ends it, so get() does not hang.
    if (answer.wait_for(testsupport::TestMachine::PROCESS_TIMEOUT) != std::future_status::ready) {
        ADD_FAILURE() << "the answer did not wake the box's thread";
        os::PostThreadMessageW(boxThread, os::WM_QUIT, 0, 0);
    }
    EXPECT_EQ(answer.get(), os::IDNO);
}

}  // namespace
