// The tray program KWZTPNUI as it runs in a session: a machine with its daemon and desktop, the
// watcher and the agent stand-in installed as services, the program installed with its libraries.
// What the program does shows in the agent's reports and on the session's desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kernel/WatcherPipe.h"
#include "RunningWatcher.h"
#include "machine-core/DesktopClient.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "platform/AgentParameters.h"
#include "support/InstalledAgent.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

const std::string PROGRAM_FOLDER = "drive_c/Program Files/KWZ/KWZ TPN";
const std::string RUNNING_TOOLTIP = "KWZ TPN - protection is active";
const std::string STOPPED_TOOLTIP = "KWZ TPN - the protection service is not running";
constexpr int ANNOUNCE = 14;
constexpr int WITHDRAW = 15;
constexpr os::UINT EXIT_COMMAND = 32772;

class TrayProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path folder = std::filesystem::path(machine.root()) / PROGRAM_FOLDER;
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(TRAY_PROGRAM, folder / "KWZTPNUI.exe");
        std::filesystem::create_symlink(MONITOR_PROGRAM, folder / "KWZTPNMonitor.exe");
        for (const char* library : {"PanelShared.dll", "EN_US"})
            std::filesystem::create_directory_symlink(std::filesystem::path(KWZ_OUTSIDE_RESOURCES) / library,
                                                      folder / library);
        machine.createFolder("drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log");
        setTimerPeriod(L"100");
        startWatcher();
        ASSERT_TRUE(agent.start());
    }

    // The test setting: the frame checks the agent, and start-up retries the frame, this often.
    void setTimerPeriod(const std::wstring& milliseconds) {
        os::HKEY opened = nullptr;
        ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, vq::agentParametersKeyPath().c_str(), 0, nullptr, 0,
                                      os::KEY_SET_VALUE, nullptr, &opened, nullptr),
                  0);
        os::UniqueRegistryKey key(opened);
        const std::wstring data = milliseconds + L'\0';
        std::vector<os::BYTE> bytes;
        for (wchar_t c : data) {
            bytes.push_back(static_cast<os::BYTE>(c & 0xFF));
            bytes.push_back(static_cast<os::BYTE>((c >> 8) & 0xFF));
        }
        ASSERT_EQ(os::RegSetValueExW(key.get(), L"TrayTimerPeriodMs", 0, os::REG_SZ, bytes.data(),
                                     static_cast<os::DWORD>(bytes.size())),
                  0);
    }

    void startWatcher() { traytests::startWatcherService(machine); }

    std::vector<std::string> trayCommand(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> command{machine.hostPath(PROGRAM_FOLDER + "/KWZTPNUI.exe")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    // The commands the agent got so far, by class name, and the first field of each.
    std::vector<std::pair<std::string, Json>> commands(std::size_t atLeast) {
        std::vector<std::pair<std::string, Json>> found;
        for (const Json& report : agent.waitForReports("command", atLeast)) {
            const Json fields = report["fields"];
            found.emplace_back(report["name"].is_string() ? report["name"].get<std::string>() : "",
                               fields.is_array() && !fields.empty() ? fields[0] : Json());
        }
        return found;
    }
    std::size_t countOf(const std::string& name, const Json& first) {
        std::size_t count = 0;
        for (const auto& command : commands(1))
            if (command.first == name && command.second == first) ++count;
        return count;
    }

    Json icons() {
        try {
            if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
            return Json::parse(client->state())["icons"];
        } catch (const std::exception&) {
            client.reset();
            return Json::array();
        }
    }
    bool tooltipIs(const std::string& text) {
        const Json shown = icons();
        return shown.size() == 1 && shown[0]["tooltip"] == text;
    }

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

    testsupport::TestMachine machine;
    testsupport::InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {}};
    std::unique_ptr<os::detail::DesktopClient> client;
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
