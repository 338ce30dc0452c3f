// The tray program KWZTPNUI as it runs in a session: a machine with its daemon and desktop, the
// watcher and the agent stand-in installed as services, the program installed with its libraries.
// What the program does shows in the agent's reports and on the session's desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kernel/WatcherPipe.h"
#include "InstalledTray.h"
#include "RunningWatcher.h"
#include "machine-core/DesktopClient.h"
#include "os/Services.h"
#include "support/InstalledAgent.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

// The tooltips the session's icon is expected to show: the first while the agent runs, the second
// once it has stopped.
const std::string RUNNING_TOOLTIP = "KWZ TPN - protection is active";
const std::string STOPPED_TOOLTIP = "KWZ TPN - the protection service is not running";
// First-field values expected with UIProcessProcessXCmdMsgStruct: ANNOUNCE as the second command
// after start, WITHDRAW once after Exit.
constexpr int ANNOUNCE = 14;
constexpr int WITHDRAW = 15;

class TrayProgramTest : public ::testing::Test {
protected:
    // TrayTimerPeriodMs is set to 100 before the watcher and the agent start. A failed agent start
    // ends the test before its body runs.
    void SetUp() override {
        traytests::installTrayProgram(machine);
        traytests::setAgentParameter(L"TrayTimerPeriodMs", L"100");
        startWatcher();
        ASSERT_TRUE(agent.start());
    }

    void startWatcher() { traytests::startWatcherService(machine); }

    // With no arguments the program is started plainly; tests pass {"/open"} for one of the second
    // starts.
    std::vector<std::string> trayCommand(const std::vector<std::string>& arguments = {}) {
        return traytests::trayCommand(machine, arguments);
    }

    // The commands the agent got so far, by class name, and the first field of each.
    std::vector<std::pair<std::string, Json>> commands(std::size_t atLeast) {
        // Each "command" report becomes a pair. A name that is not a string becomes "", and fields
        // that are not a non-empty array give a null first field, so such a report matches no
        // expected pair.
        std::vector<std::pair<std::string, Json>> found;
        for (const Json& report : agent.waitForReports("command", atLeast)) {
            const Json fields = report["fields"];
            found.emplace_back(report["name"].is_string() ? report["name"].get<std::string>() : "",
                               fields.is_array() && !fields.empty() ? fields[0] : Json());
        }
        return found;
    }
    // Counts over every command reported so far. For example, countOf("UIStatusXCmdMsgStruct", 1)
    // is 1 after one registration and 2 once a second session's tray or a restarted agent
    // registers.
    std::size_t countOf(const std::string& name, const Json& first) {
        std::size_t count = 0;
        for (const auto& command : commands(1))
            if (command.first == name && command.second == first) ++count;
        return count;
    }

    // The session-1 client is made on first use and then kept. Any exception, from connecting or
    // from parsing, drops it so the next call connects afresh, and an empty array comes back,
    // which waitUntil's predicates read as "not yet".
    Json icons() {
        try {
            if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
            return Json::parse(client->state())["icons"];
        } catch (const std::exception&) {
            client.reset();
            return Json::array();
        }
    }
    // True only with exactly one icon whose tooltip equals the text; no icon or several icons give
    // false.
    bool tooltipIs(const std::string& text) {
        const Json shown = icons();
        return shown.size() == 1 && shown[0]["tooltip"] == text;
    }

    // The person chooses Exit from the icon's menu.
    void chooseExit() {
        // This assertion also guarantees that client is set before it is dereferenced, since only
        // a successful icons() leaves it set.
        ASSERT_EQ(icons().size(), 1u);
        // The menu's item texts in order, with "" standing for the separator.
        EXPECT_EQ(traytests::chooseFromIconMenu(*client, traytests::TRAY_EXIT_COMMAND),
                  (std::vector<std::string>{"Open Control Center", "Help", "", "&Stop protection", "E&xit"}));
    }

    // Members are built in declaration order, so machine exists before agent takes it, and client,
    // declared last, is destroyed first.
    testsupport::TestMachine machine;
    testsupport::InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {}};
    std::unique_ptr<os::detail::DesktopClient> client;
};

TEST_F(TrayProgramTest, StartRegistersShowsTheIconAndExitFromTheMenuSaysGoodbye) {
    testsupport::ChildProcess& tray = machine.start(trayCommand());
    // Waiting for exactly one kind-3 request, the last kind expected, means the start-up commands
    // have all arrived before they are read below.
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; })) << Json(commands(1)).dump();
    const auto sent = commands(5);
    ASSERT_GE(sent.size(), 5u);
    // The first command is the registration with 1 and the second is ANNOUNCE. Among the rest,
    // only the requests' kinds and their order are checked, so other commands between them do not
    // matter.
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
    // The single UIStatusXCmdMsgStruct with 1 sent at start is matched by exactly one with 0.
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 0) == 1; })) << Json(commands(1)).dump();
    // Polls until session 1's desktop shows no icon.
    EXPECT_TRUE(waitUntil([&] { return icons().empty(); }));
}

TEST_F(TrayProgramTest, ASecondStartInTheSessionEndsAndLeavesTheFirstRunning) {
    testsupport::ChildProcess& first = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); })) << icons().dump();
    // Both later starts, with and without /open, end with code 0 on their own.
    EXPECT_EQ(machine.run(trayCommand({"/open"})), 0);
    EXPECT_EQ(machine.run(trayCommand()), 0);
    // A wait of zero only polls; no value means the process has not ended.
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value()) << "the first instance runs on";
    EXPECT_EQ(icons().size(), 1u);
    EXPECT_EQ(countOf("UIStatusXCmdMsgStruct", 1), 1u) << "only the first registered";
}

TEST_F(TrayProgramTest, AStartInAnotherSessionRunsBesideTheFirst) {
    testsupport::ChildProcess& first = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); })) << icons().dump();
    // env gives the child OSLAYER_SESSION=2, so this tray runs in session 2.
    std::vector<std::string> inSessionTwo{"/usr/bin/env", "OSLAYER_SESSION=2"};
    for (const std::string& part : trayCommand()) inSessionTwo.push_back(part);
    testsupport::ChildProcess& second = machine.start(inSessionTwo);
    // Two registrations with 1 are expected, one from each session's tray.
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 1) == 2; })) << Json(commands(1)).dump();
    EXPECT_FALSE(second.wait(std::chrono::milliseconds(0)).has_value()) << "the second session's tray runs";
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value());
    // A separate client reads session 2, because the fixture's client is bound to session 1.
    os::detail::DesktopClient sessionTwo(machine.root(), 2);
    EXPECT_TRUE(waitUntil([&] { return Json::parse(sessionTwo.state())["icons"].size() == 1; }));
}

TEST_F(TrayProgramTest, TheFramesTimerSeesTheAgentStopAndStartAndRegistersAgain) {
    machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; }));
    // Waiting for SERVICE_STOPPED first means the tooltip check sees an agent that has really
    // stopped.
    ASSERT_TRUE(agent.stop());
    ASSERT_TRUE(agent.waitForState(os::SERVICE_STOPPED));
    EXPECT_TRUE(waitUntil([&] { return tooltipIs(STOPPED_TOOLTIP); })) << icons().dump();
    ASSERT_TRUE(agent.start());
    // At least 2, because the registration from start-up counts too.
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 1) >= 2; })) << Json(commands(1)).dump();
    EXPECT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); })) << icons().dump();
}

}  // namespace
