// The threat alerts of the tray program KWZTPNUI as it runs in a session (TrayProgramFixture.h): the
// agent reports detections and removals; what the program answers shows in the agent's reports, and
// its alerts on the session's desktop.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tray/program/TrayProgramFixture.h"
#include "queues/DetectedThreat.h"
#include "support/DesktopRecord.h"
#include "support/WaitUntil.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

constexpr int ANNOUNCE = 14;

// A removal as the agent reports it, with the removal document of its story.
Json removal(const std::string& rid, const std::string& file) {
    const std::string path = "C:\\TEMP\\" + file;
    return {{"message", "RIDRemovedMsgStruct"},
            {"fields", {rid, "2026-12-14T08:12:32Z", path, "", "Trojan.Win32.Dropper", "Trojan", "Downloads programs.",
                        path, "", 3}}};
}

// The agent's reportable event that a threat is being removed, as the sample configuration knows it.
Json removalStarted(const std::string& threat) {
    return {{"message", "ReportableEventMsgStruct"},
            {"fields", Json::array({"ThreatDetected", Json::array({Json::array({"threat", threat})})})}};
}

Json detection(int node) {
    return {{"message", "MalwareDetectedMsgStruct"},
            {"fields", {node, 0, "C:\\TEMP\\DROPPER.EXE", "0101", "Trojan.Win32.Dropper", "Trojan", "", "", "", 3}}};
}

class ThreatAlertsProgramTest : public traytests::TrayProgramFixture {
protected:
    // The tray started, announced as the agent's interface and registered; then the agent sends
    // `messages`. The registration asks for the lists again and empties the quarantine list first,
    // closing the alerts of its items: a removal's alert opened before that would go with it. So
    // the messages go once the tray has taken the characteristics, the answer to the registration's
    // first request, after which it does not register again.
    void startTrayAndSend(const Json& messages) {
        tray = &machine.start(trayCommand());
        ASSERT_TRUE(waitUntil([&] { return countOf("UIProcessProcessXCmdMsgStruct", ANNOUNCE) > 0; },
                              [&] { return Json(commands(1)).dump(); }));
        // The registration's last request: the quarantine list was asked for before it.
        ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; },
                              [&] { return Json(commands(1)).dump(); }));
        // The agent answered the requests as it got them, before its report of the last one: what it
        // sends now reaches the tray after the characteristics.
        ASSERT_NO_FATAL_FAILURE(waitForEverythingSentSoFar());
        for (const Json& message : messages) {
            Json request = message;
            request["op"] = "send";
            ASSERT_EQ(agent.request(request).status, 0) << request.dump();
        }
    }

    // The remove and trust decisions the agent got, each as its fields.
    std::vector<Json> decisions() {
        std::vector<Json> found;
        for (const Json& report : agent.waitForReports("command", 1))
            if (report["name"] == "UIProcessDetectedNodeXCmdMsgStruct") found.push_back(report["fields"]);
        return found;
    }
    // The node ids of the detections the tray's list dump at its exit shows waiting, in their order.
    std::vector<int> detectionsWaitingAtExit() {
        const std::string mark = "List dump: detections ";
        std::vector<int> found;
        std::istringstream lines(trayLogs());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(mark);
            if (at == std::string::npos || line.find("count", at) != std::string::npos) continue;
            found.push_back(std::stoi(line.substr(at + mark.size())));
        }
        return found;
    }
    // The session's windows whose caption begins with `title`, in the order the desktop lists them.
    std::vector<Json> windowsTitled(const std::string& title) {
        std::vector<Json> found;
        const Json state = desktopState();
        if (!state.contains("windows")) return found;
        for (const Json& window : state["windows"])
            if (window["visible"] == true && window["title"].get<std::string>().rfind(title, 0) == 0)
                found.push_back(window);
        return found;
    }

    testsupport::ChildProcess* tray = nullptr;
};

TEST_F(ThreatAlertsProgramTest, AutoRemoveSendsTheRemoveDecisionWithoutADialog) {
    traytests::setUiOption(L"AutoRemoveMalware", 1);
    traytests::setUiOption(L"ShowSaveYourDocuments", 0);
    traytests::setUiOption(L"AutoSubmissions", 1);
    startTrayAndSend(Json::array({detection(7001)}));
    ASSERT_TRUE(waitUntil([&] { return !decisions().empty(); },
                          [&] { return Json(agent.waitForReports("command", 1)).dump(); }));
    EXPECT_EQ(decisions(), (std::vector<Json>{Json::array({9, 7001, 1})}));
    // From the desktop's record: an alert that opened and closed again before a look is still in it.
    waitForEverythingSentSoFar();
    EXPECT_EQ(testsupport::windowEventsTitled(machine.root(), "Threat detected"), std::vector<testsupport::WindowEvent>{})
        << testsupport::describe(testsupport::windowEvents(machine.root())).dump();
    EXPECT_EQ(testsupport::windowEventsTitled(machine.root(), "Save your work"), std::vector<testsupport::WindowEvent>{})
        << testsupport::describe(testsupport::windowEvents(machine.root())).dump();
}

TEST_F(ThreatAlertsProgramTest, ADetectionOpensTheAlertAndNoDecisionGoesUntilThePersonChooses) {
    traytests::setUiOption(L"AutoSubmissions", 0);
    startTrayAndSend(Json::array({detection(7002)}));
    ASSERT_TRUE(waitUntil([&] { return windowsTitled("Threat detected").size() == 1; },
                          [&] { return desktopState().dump(); }));
    waitForEverythingSentSoFar();
    EXPECT_TRUE(decisions().empty());
}

// The balloon "... is being removed" goes when the removal it announced is over: by the time the
// removal's alert shows, the icon shows no balloon. That it showed comes from the desktop's record,
// and the desktop's clock is held, so its time-out (10 s) on the desktop cannot stand in for the
// program's taking it away.
TEST_F(ThreatAlertsProgramTest, TheBalloonThatAnnouncesARemovalGoesWhenTheRemovalIsOver) {
    traytests::installSampleReportableEvents(machine);
    holdTheDesktopsClock();
    // Once registered, the tray takes the agent's events.
    startTrayAndSend(Json::array());
    Json started = removalStarted("Trojan.Win32.Dropper");
    started["op"] = "send";
    ASSERT_EQ(agent.request(started).status, 0);
    std::vector<testsupport::BalloonShown> balloons;
    ASSERT_TRUE(waitUntil([&] { return !(balloons = testsupport::balloonsShown(machine.root())).empty(); },
                          [&] { return icons().dump(); }));
    EXPECT_EQ(balloons[0].text, "Trojan.Win32.Dropper is being removed.") << testsupport::describe(balloons).dump();
    ASSERT_EQ(agent.request({{"op", "send"}, {"message", "RIDRemovedMsgStruct"}, {"fields", removal("Q-1", "dropper.exe")["fields"]}}).status, 0);
    ASSERT_TRUE(waitUntil([&] { return windowsTitled("Threat removed: ").size() == 1; },
                          [&] { return desktopState().dump(); }));
    const Json shown = icons();
    ASSERT_EQ(shown.size(), 1u) << desktopState().dump();
    EXPECT_TRUE(shown[0]["balloon"].is_null()) << shown.dump();
}

TEST_F(ThreatAlertsProgramTest, ThreeRemovalsCascadeTheirAlerts) {
    startTrayAndSend(Json::array({removal("Q-1", "first.exe"), removal("Q-2", "second.exe"), removal("Q-3", "third.exe")}));
    // Where each alert showed, from the desktop's record of what it showed.
    std::vector<testsupport::WindowEvent> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown.clear();
        for (const testsupport::WindowEvent& event : testsupport::windowEvents(machine.root()))
            if (event.what == "shown" && event.title.rfind("Threat removed: ", 0) == 0) shown.push_back(event);
        return shown.size() >= 3;
    }, [&] { return testsupport::describe(testsupport::windowEvents(machine.root())).dump(); }));
    ASSERT_EQ(shown.size(), 3u) << testsupport::describe(shown).dump();
    auto placeOf = [&](const std::string& file) {
        for (const testsupport::WindowEvent& alert : shown)
            if (alert.title == "Threat removed: " + file) return std::make_pair(alert.x, alert.y);
        return std::make_pair(-1, -1);
    };
    const auto first = placeOf("first.exe");
    EXPECT_NE(first, std::make_pair(-1, -1)) << testsupport::describe(shown).dump();
    EXPECT_EQ(placeOf("second.exe"), std::make_pair(first.first + 30, first.second + 30));
    EXPECT_EQ(placeOf("third.exe"), std::make_pair(first.first + 60, first.second + 60));
    waitForEverythingSentSoFar();
    for (const testsupport::WindowEvent& event : testsupport::windowEvents(machine.root()))
        EXPECT_FALSE(event.title.rfind("Threat removed: ", 0) == 0 && event.what != "shown")
            << "all three stay open: " << testsupport::describe({event}).dump();
}

// A burst of detections while one is shown: the tray holds as many as a person can work through, in
// their order, merges one of a node that waits already, and leaves each one beyond the bound to the
// agent unanswered, with a tray-log line that names it.
TEST_F(ThreatAlertsProgramTest, ABurstWhileOneIsShownWaitsUpToTheBoundAndTheRestIsLeftToTheAgentWithLogLines) {
    traytests::setAgentParameter(L"TrayListDumpAtExit", L"1");
    constexpr int SHOWN = 7100;
    constexpr int BEYOND_THE_BOUND = 5;
    const int bound = static_cast<int>(tray::DETECTIONS_WAITING_AT_MOST);
    startTrayAndSend(Json::array({detection(SHOWN)}));
    ASSERT_TRUE(waitUntil([&] { return windowsTitled("Threat detected").size() == 1; },
                          [&] { return desktopState().dump(); }));
    Json burst = Json::array();
    for (int node = SHOWN + 1; node <= SHOWN + bound + BEYOND_THE_BOUND; ++node) burst.push_back(detection(node));
    burst.push_back(detection(SHOWN + 1));
    for (Json message : burst) {
        message["op"] = "send";
        ASSERT_EQ(agent.request(message).status, 0) << message.dump();
    }
    // The tray answered what the agent sent after the burst: it has taken the whole burst.
    ASSERT_NO_FATAL_FAILURE(waitForEverythingSentSoFar());
    const std::string log = trayLogs();
    for (int node = SHOWN + bound + 1; node <= SHOWN + bound + BEYOND_THE_BOUND; ++node)
        EXPECT_NE(log.find("Detection " + std::to_string(node) + " not held: " + std::to_string(bound) +
                           " detections wait to be shown already; the agent handles it unanswered "
                           "(c:\\temp\\dropper.exe)."),
                  std::string::npos)
            << node << "\n" << log;
    EXPECT_NE(log.find("Detection " + std::to_string(SHOWN + 1) + " merged into the waiting detection of its node"),
              std::string::npos)
        << log;
    EXPECT_TRUE(decisions().empty()) << "nothing is answered for the person";
    EXPECT_EQ(windowsTitled("Threat detected").size(), 1u) << "one detection dialog at a time";

    // The person ends the program from its icon; its account at the exit tells what waited.
    ASSERT_TRUE(client);
    ASSERT_FALSE(traytests::chooseFromIconMenu(*client, traytests::TRAY_EXIT_COMMAND).empty());
    ASSERT_EQ(tray->wait(testsupport::TestMachine::PROCESS_TIMEOUT), std::optional<int>(0));
    std::vector<int> expected;
    for (int node = SHOWN + 1; node <= SHOWN + bound; ++node) expected.push_back(node);
    EXPECT_EQ(detectionsWaitingAtExit(), expected) << trayLogs();
}

}  // namespace
