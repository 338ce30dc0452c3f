// The tray program KWZTPNUI as it runs in a session (TrayProgramFixture.h): its start, a second start,
// a start in another session, and its frame's check of the agent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrayProgramFixture.h"
#include "os/Services.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

const std::string RUNNING_TOOLTIP = "KWZ TPN - protection is active";
const std::string STOPPED_TOOLTIP = "KWZ TPN - the protection service is not running";
constexpr int ANNOUNCE = 14;
constexpr int WITHDRAW = 15;
constexpr os::UINT EXIT_COMMAND = 32772;

class TrayProgramTest : public traytests::TrayProgramFixture {
protected:
    // The person chooses Exit from the icon's menu.
    void chooseExit() {
        const Json shown = icons();
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(Json::parse(client->act(Json{{"action", "icon.rightclick"}, {"icon", shown[0]["id"]}}.dump())),
                  (Json{{"ok", true}}));
        Json menus;
        ASSERT_TRUE(waitUntil([&] { return !(menus = Json::parse(client->state())["menus"]).empty(); }));
        std::vector<std::string> texts;
        for (const Json& item : menus[0]["items"]) texts.push_back(item.value("text", ""));
        EXPECT_EQ(texts, (std::vector<std::string>{"Open Control Center", "Help", "", "&Stop protection", "E&xit"}));
        ASSERT_EQ(Json::parse(client->act(
                      Json{{"action", "menu.choose"}, {"menu", menus[0]["id"]}, {"item", EXIT_COMMAND}}.dump())),
                  (Json{{"ok", true}}));
    }
};

TEST_F(TrayProgramTest, StartRegistersShowsTheIconAndExitFromTheMenuSaysGoodbye) {
    testsupport::ChildProcess& tray = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; })) << Json(commands(1)).dump();
    const auto sent = commands(5);
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent[0], (std::pair<std::string, Json>{"UIStatusXCmdMsgStruct", 1}));
    EXPECT_EQ(sent[1], (std::pair<std::string, Json>{"UIProcessProcessXCmdMsgStruct", ANNOUNCE}));
    std::vector<Json> kinds;
    for (const auto& command : sent)
        if (command.first == "UIRequestInfoXCmdMsgStruct") kinds.push_back(command.second);
    EXPECT_EQ(kinds, (std::vector<Json>{4, 0, 3})) << Json(sent).dump();
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); })) << icons().dump();

    chooseExit();
    EXPECT_EQ(tray.wait(testsupport::TestMachine::PROCESS_TIMEOUT), 0);
    // The agent reports what it got as it gets it, which may be after the program has ended.
    EXPECT_TRUE(waitUntil([&] { return countOf("UIProcessProcessXCmdMsgStruct", WITHDRAW) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 0) == 1; })) << Json(commands(1)).dump();
    EXPECT_TRUE(waitUntil([&] { return icons().empty(); }));
}

TEST_F(TrayProgramTest, ASecondStartInTheSessionEndsAndLeavesTheFirstRunning) {
    testsupport::ChildProcess& first = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); })) << icons().dump();
    EXPECT_EQ(machine.run(trayCommand({"/open"})), 0);
    EXPECT_EQ(machine.run(trayCommand()), 0);
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value()) << "the first instance runs on";
    EXPECT_EQ(icons().size(), 1u);
    EXPECT_EQ(countOf("UIStatusXCmdMsgStruct", 1), 1u) << "only the first registered";
}

TEST_F(TrayProgramTest, AStartInAnotherSessionRunsBesideTheFirst) {
    testsupport::ChildProcess& first = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); })) << icons().dump();
    std::vector<std::string> inSessionTwo{"/usr/bin/env", "OSLAYER_SESSION=2"};
    for (const std::string& part : trayCommand()) inSessionTwo.push_back(part);
    testsupport::ChildProcess& second = machine.start(inSessionTwo);
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 1) == 2; })) << Json(commands(1)).dump();
    EXPECT_FALSE(second.wait(std::chrono::milliseconds(0)).has_value()) << "the second session's tray runs";
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value());
    os::detail::DesktopClient sessionTwo(machine.root(), 2);
    EXPECT_TRUE(waitUntil([&] { return Json::parse(sessionTwo.state())["icons"].size() == 1; }));
}

TEST_F(TrayProgramTest, TheFramesTimerSeesTheAgentStopAndStartAndRegistersAgain) {
    machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; }));
    ASSERT_TRUE(agent.stop());
    ASSERT_TRUE(agent.waitForState(os::SERVICE_STOPPED));
    EXPECT_TRUE(waitUntil([&] { return tooltipIs(STOPPED_TOOLTIP); })) << icons().dump();
    ASSERT_TRUE(agent.start());
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 1) >= 2; })) << Json(commands(1)).dump();
    EXPECT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); })) << icons().dump();
}

}  // namespace
