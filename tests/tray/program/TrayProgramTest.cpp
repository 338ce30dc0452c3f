// The tray program KWZTPNUI as it runs in a session (TrayProgramFixture.h): its start and exit, a
// second start, its frame's check of the agent, the activity path, the language, ordinary users.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kernel/WatcherPipe.h"
#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/program/InstalledTray.h"
#include "tray/program/TrayProgramFixture.h"
#include "os/Accounts.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"
#include "support/ShutdownDigestSetting.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

const std::string RUNNING_TOOLTIP = "KWZ TPN - protection is active";
const std::string STOPPED_TOOLTIP = "KWZ TPN - the protection service is not running";
constexpr int ANNOUNCE = 14;
constexpr int WITHDRAW = 15;
// The command of the icon menu's Stop protection item.
constexpr os::UINT STOP_PROTECTION_COMMAND = 32778;

class TrayProgramTest : public traytests::TrayProgramFixture {
protected:
    // The person chooses Exit from the icon's menu.
    void chooseExit() {
        ASSERT_EQ(icons().size(), 1u);
        EXPECT_EQ(traytests::chooseFromIconMenu(*client, traytests::TRAY_EXIT_COMMAND),
                  (std::vector<std::string>{"Open Control Center", "Help", "", "Stop protection", "Exit"}));
    }

    // The user name the tray registered with (its first status command's).
    std::string registeredUser() {
        for (const Json& report : agent.waitForReports("command", 1))
            if (report["name"] == "UIStatusXCmdMsgStruct") return report["fields"][2].get<std::string>();
        return "";
    }

    // The user's event log as the watcher wrote it, as UTF-8; empty while there is none.
    std::string eventLog(const std::string& user) {
        std::ifstream file(machine.hostPath(DATA_FOLDER + "/log/UIEvent_" + user + ".log"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return vq::wideToUtf8(os::fromUtf16le(bytes.data(), bytes.size()));
    }
    void reportDetection(const std::string& threat) {
        const Json parameters = Json::array({Json::array({"threat", threat})});
        ASSERT_EQ(agent.request({{"op", "send"}, {"message", "ReportableEventMsgStruct"},
                                 {"fields", Json::array({"ThreatDetected", parameters})}})
                      .status,
                  0);
    }

    // Session 1 becomes the ordinary user's: its folder (desktop, registered messages) belongs to
    // that account, and the user's tray may write its log, as the product's setup lets it.
    void giveSessionToOrdinaryUser() {
        std::filesystem::permissions(machine.hostPath(DATA_FOLDER + "/log"), std::filesystem::perms::all);
        const std::string sessions = machine.hostPath("sessions");
        std::filesystem::create_directories(sessions);
        std::filesystem::permissions(sessions, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
        ASSERT_TRUE(std::filesystem::create_directory(sessions + "/1"));
        std::filesystem::permissions(sessions + "/1", std::filesystem::perms::owner_all);
        ASSERT_EQ(::chown((sessions + "/1").c_str(), testsupport::NOBODY_UID, testsupport::NOBODY_UID), 0);
        // The session's desktop, started here, becomes the session's account at once; the user's
        // tray could not start it where the build lies in a folder only its owner may enter.
        machine.letOtherAccountsEnter();
        icons();
    }

    // The pids of the monitors started so far, in their order.
    std::vector<int> monitorsStarted() {
        std::vector<int> pids;
        std::ifstream file(machine.hostPath("monitor-reports.jsonl"));
        for (std::string line; std::getline(file, line);) {
            const Json report = Json::parse(line, nullptr, false);
            if (report.is_object() && report.value("event", "") == "started") pids.push_back(report["pid"].get<int>());
        }
        return pids;
    }
    static bool processRuns(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

};

TEST_F(TrayProgramTest, StartRegistersShowsTheIconAndExitFromTheMenuSaysGoodbye) {
    testsupport::ChildProcess& tray = machine.start(trayCommand());
    // The frame's timer starts the process scanner beside the running agent.
    ASSERT_TRUE(waitUntil([&] { return !monitorsStarted().empty(); }, [&] { return Json(monitorsStarted()).dump(); }));
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; }, [&] { return Json(commands(1)).dump(); }));
    const auto sent = commands(5);
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent[0], (std::pair<std::string, Json>{"UIStatusXCmdMsgStruct", 1}));
    EXPECT_EQ(sent[1], (std::pair<std::string, Json>{"UIProcessProcessXCmdMsgStruct", ANNOUNCE}));
    std::vector<Json> kinds;
    for (const auto& command : sent)
        if (command.first == "UIRequestInfoXCmdMsgStruct") kinds.push_back(command.second);
    EXPECT_EQ(kinds, (std::vector<Json>{4, 0, 3})) << Json(sent).dump();
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); }, [&] { return icons().dump(); }));

    chooseExit();
    EXPECT_EQ(tray.wait(testsupport::TestMachine::PROCESS_TIMEOUT), 0);
    // The agent reports what it got as it gets it, which may be after the program has ended.
    EXPECT_TRUE(waitUntil([&] { return countOf("UIProcessProcessXCmdMsgStruct", WITHDRAW) == 1; }, [&] { return Json(commands(1)).dump(); }));
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 0) == 1; }, [&] { return Json(commands(1)).dump(); }));
    EXPECT_TRUE(waitUntil([&] { return icons().empty(); }, [&] { return Json(commands(1)).dump() + " icons " + icons().dump(); }));
    // The reader ended (else the process would not have), and the program left nothing running: the
    // monitor ends on its own when the tray closes its input, a moment after the tray.
    for (int pid : monitorsStarted())
        EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, [&] { return "monitor " + std::to_string(pid) + " runs"; }));
}

TEST_F(TrayProgramTest, ASecondStartInTheSessionEndsAndLeavesTheFirstRunning) {
    testsupport::ChildProcess& first = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); }, [&] { return icons().dump(); }));
    EXPECT_EQ(machine.run(trayCommand({"/open"})), 0);
    EXPECT_EQ(machine.run(trayCommand()), 0);
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value()) << "the first instance runs on";
    EXPECT_EQ(icons().size(), 1u);
    EXPECT_EQ(countOf("UIStatusXCmdMsgStruct", 1), 1u) << "only the first registered";
}

TEST_F(TrayProgramTest, AStartInAnotherSessionRunsBesideTheFirst) {
    testsupport::ChildProcess& first = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); }, [&] { return icons().dump(); }));
    std::vector<std::string> inSessionTwo{"/usr/bin/env", "OSLAYER_SESSION=2"};
    for (const std::string& part : trayCommand()) inSessionTwo.push_back(part);
    testsupport::ChildProcess& second = machine.start(inSessionTwo);
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 1) == 2; }, [&] { return Json(commands(1)).dump(); }));
    EXPECT_FALSE(second.wait(std::chrono::milliseconds(0)).has_value()) << "the second session's tray runs";
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value());
    os::detail::DesktopClient sessionTwo(machine.root(), 2);
    EXPECT_TRUE(waitUntil([&] { return Json::parse(sessionTwo.state())["icons"].size() == 1; }, [&] { return sessionTwo.state(); }));
}

TEST_F(TrayProgramTest, TheFramesTimerSeesTheAgentStopAndStartAndRegistersAgain) {
    testsupport::ChildProcess& tray = machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; }, [&] { return Json(commands(1)).dump(); }));
    ASSERT_TRUE(waitUntil([&] { return monitorsStarted().size() == 1; }, [&] { return Json(monitorsStarted()).dump(); }));
    ASSERT_TRUE(agent.stop());
    ASSERT_TRUE(agent.waitForState(os::SERVICE_STOPPED));
    EXPECT_TRUE(waitUntil([&] { return tooltipIs(STOPPED_TOOLTIP); }, [&] { return icons().dump(); }));
    // The scanner goes with the agent; the program and its icon stay.
    EXPECT_TRUE(waitUntil([&] { return !processRuns(monitorsStarted()[0]); },
                          [&] { return "monitor " + std::to_string(monitorsStarted()[0]) + " runs"; }));
    EXPECT_FALSE(tray.wait(std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(icons().size(), 1u);
    ASSERT_TRUE(agent.start());
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 1) >= 2; }, [&] { return Json(commands(1)).dump(); }));
    EXPECT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); }, [&] { return icons().dump(); }));
    EXPECT_TRUE(waitUntil([&] { return monitorsStarted().size() == 2; },
                          [&] { return "the scanner comes back with the agent; started: " + Json(monitorsStarted()).dump(); }));
}

// The watchdog looks at the monitor on every tick of the frame's timer and starts a new one in the
// same pass that finds it gone.
TEST_F(TrayProgramTest, AKilledMonitorIsStartedAgainByTheNextTick) {
    machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return monitorsStarted().size() == 1; }, [&] { return Json(monitorsStarted()).dump(); }));
    const int first = monitorsStarted()[0];
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return monitorsStarted().size() == 2; }, [&] { return Json(monitorsStarted()).dump(); }));
    EXPECT_TRUE(waitUntil([&] { return !processRuns(first); }, [&] { return "monitor " + std::to_string(first) + " runs"; }));
    EXPECT_TRUE(processRuns(monitorsStarted()[1]));
}

// The event travels from the agent through the reader, the dispatcher's fan-out and the frame's
// activity handler to the watcher, which appends it to the user's own event log.
TEST_F(TrayProgramTest, AnEventTheAgentReportsIsWrittenToTheUsersEventLog) {
    traytests::installSampleReportableEvents(machine);
    machine.start(trayCommand());
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; }, [&] { return Json(commands(1)).dump(); }));
    const std::string user = registeredUser();
    ASSERT_FALSE(user.empty());
    reportDetection("Worm.Win32");
    reportDetection("Trojan:Dropper");
    std::string written;
    ASSERT_TRUE(waitUntil([&] { return (written = eventLog(user)).find("\r\n2,") != std::string::npos; },
                          [&] { return "the user's event log: " + written; }));
    EXPECT_EQ(written.rfind("1,ThreatDetected,threat=Worm.Win32,20", 0), 0u) << written;
    EXPECT_NE(written.find("\r\n2,ThreatDetected,threat=Trojan::Dropper,20"), std::string::npos)
        << "a value's colon doubled: " << written;
}

// An ordinary user's tray: it registers with the agent, which runs as the system account, and the
// watcher writes its events to that user's own log.
TEST_F(TrayProgramTest, AnOrdinaryUsersTrayRegistersAndItsEventsGoToItsOwnLog) {
    traytests::installSampleReportableEvents(machine);
    giveSessionToOrdinaryUser();
    testsupport::ChildProcess& tray = machine.start(trayCommand(), testsupport::NOBODY_UID);
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; },
                          [&] { return Json(commands(1)).dump() + "\n" + trayLogs(); }));
    const std::string user = registeredUser();
    ASSERT_FALSE(user.empty());
    wchar_t account[64];
    os::DWORD size = 64;
    ASSERT_TRUE(os::GetAccountNameOfUserId(testsupport::NOBODY_UID, account, &size));
    EXPECT_EQ(user, vq::wideToUtf8(account)) << "the tray runs as the ordinary user";
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); }, [&] { return icons().dump(); }));
    reportDetection("Worm.Win32");
    EXPECT_TRUE(waitUntil([&] { return eventLog(user).rfind("1,ThreatDetected,threat=Worm.Win32,", 0) == 0; },
                          [&] { return "the user's event log: " + eventLog(user); }));

    chooseExit();
    EXPECT_EQ(tray.wait(testsupport::TestMachine::PROCESS_TIMEOUT), 0);
    EXPECT_TRUE(waitUntil([&] { return countOf("UIStatusXCmdMsgStruct", 0) == 1; }, [&] { return Json(commands(1)).dump(); }));
}

// The icon menu's Stop protection, by the account the tray runs as.
struct StopAccount {
    const char* name;
    bool administrator;
};

void PrintTo(const StopAccount& account, std::ostream* out) { *out << account.name; }

class IconMenuStopTest : public TrayProgramTest, public ::testing::WithParamInterface<StopAccount> {};

// An administrator's tray sends the agent the shutdown with the protected authorisation, and nothing
// is shown; an ordinary user's tray may not read the authorisation, so no shutdown goes, the agent
// keeps running and a box says that the command could not be sent, the agent's name its caption.
TEST_P(IconMenuStopTest, StopProtectionShutsTheAgentDownOrSaysTheCommandCouldNotBeSent) {
    const bool administrator = GetParam().administrator;
    ASSERT_EQ(agent.request({{"op", "set-shutdown-password"}, {"password", "menu-stop"}}).status, 0);
    testsupport::storeShutdownDigest("menu-stop");
    if (!administrator) giveSessionToOrdinaryUser();
    machine.start(trayCommand(), administrator ? std::nullopt : std::optional<uid_t>(testsupport::NOBODY_UID));
    ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; },
                          [&] { return Json(commands(1)).dump() + "\n" + trayLogs(); }));
    ASSERT_TRUE(waitUntil([&] { return tooltipIs(RUNNING_TOOLTIP); }, [&] { return icons().dump(); }));
    std::vector<Json> boxes;
    {
        traytest::BoxSequence person(machine.root(), administrator ? std::vector<std::string>{} : std::vector<std::string>{"ok"});
        EXPECT_EQ(traytests::chooseFromIconMenu(*client, STOP_PROTECTION_COMMAND).size(), 5u);
        // The frame sees the stopped agent only after the menu's command has returned.
        if (administrator) {
            EXPECT_TRUE(waitUntil([&] { return tooltipIs(STOPPED_TOOLTIP); }, [&] { return icons().dump(); }));
        }
        boxes = person.boxes();
    }
    if (administrator) {
        EXPECT_TRUE(boxes.empty()) << Json(boxes).dump();
        bool accepted = false;
        for (const Json& command : agent.waitForReports("command", 1))
            if (command["name"] == "ShutdownXCmdMsgStruct") accepted = command.value("passwordOk", false);
        EXPECT_TRUE(accepted) << "the agent took the shutdown with the authorisation";
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["text"], "The command to stop the protection service could not be sent.");
    EXPECT_EQ(boxes[0]["caption"], "KWZ TPN Agent");
    EXPECT_EQ(boxes[0]["icon"], "error");
    waitForEverythingSentSoFar();
    const auto sent = commands(1);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const auto& command) { return command.first == "ShutdownXCmdMsgStruct"; }))
        << Json(sent).dump();
    EXPECT_EQ(agent.state(), os::SERVICE_RUNNING);
    EXPECT_NE(trayLogs().find("The shutdown authorisation cannot be used: its key cannot be opened (error 5)."),
              std::string::npos)
        << trayLogs();
}

INSTANTIATE_TEST_SUITE_P(Accounts, IconMenuStopTest,
                         ::testing::Values(StopAccount{"Administrator", true}, StopAccount{"OrdinaryUser", false}),
                         [](const ::testing::TestParamInfo<StopAccount>& info) { return std::string(info.param.name); });

// Without its libraries the program can show no text of its own: it says so in a box whose caption
// is its command line, writes the same to its log and ends before it makes its icon.
TEST_F(TrayProgramTest, WithoutItsLibrariesTheProgramSaysWhyAndEnds) {
    struct Case {
        const char* library;
        const char* text;
        const char* logLine;
    } cases[] = {
        {"PanelShared.dll", "Failed to load resources dll file. Click OK to exit.",
         "Line=1603. Failed to load resources dll file. Click OK to exit."},
        {"EN_US", "Failed to load messages dll file. Click OK to exit.",
         "Line=1628. Failed to load messages dll file. Click OK to exit."},
    };
    const std::filesystem::path folder = std::filesystem::path(machine.root()) / PROGRAM_FOLDER;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        std::filesystem::remove_all(folder / c.library);
        traytest::DesktopBoxAnswerer person(machine.root());
        testsupport::ChildProcess& tray = machine.start(trayCommand());
        const Json box = person.box();
        EXPECT_EQ(box["text"], c.text);
        EXPECT_NE(box["caption"].get<std::string>().find("KWZTPNUI.exe"), std::string::npos) << box.dump();
        EXPECT_EQ(box["icon"], "error");
        EXPECT_TRUE(tray.wait(testsupport::TestMachine::PROCESS_TIMEOUT).has_value());
        EXPECT_NE(trayLogs().find(c.logLine), std::string::npos) << trayLogs();
        EXPECT_TRUE(icons().empty());
        std::filesystem::copy(std::filesystem::path(KWZ_OUTSIDE_RESOURCES) / c.library, folder / c.library,
                              std::filesystem::copy_options::recursive);
    }
}

// An ordinary user whose tray may not make its channel (the pipes' folder lets it reach the services'
// pipes but serve none of its own) is told, and the program ends.
TEST_F(TrayProgramTest, AChannelThatCannotBeMadeIsToldAndTheProgramEnds) {
    giveSessionToOrdinaryUser();
    std::filesystem::permissions(machine.hostPath("pipes"),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec);
    traytest::DesktopBoxAnswerer person(machine.root());
    testsupport::ChildProcess& tray = machine.start(trayCommand(), testsupport::NOBODY_UID);
    const Json box = person.box();
    EXPECT_EQ(box["text"], "The channel to the protection service could not be created.");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(box["icon"], "error");
    EXPECT_TRUE(tray.wait(testsupport::TestMachine::PROCESS_TIMEOUT).has_value());
    EXPECT_NE(trayLogs().find("Failed to create UI channel. Error description: "), std::string::npos) << trayLogs();
}

}  // namespace
