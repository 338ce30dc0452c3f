// The threat alerts of the tray program KWZTPNUI as it runs in a session (TrayProgramFixture.h): the
// agent reports detections and removals; what the program answers shows in the agent's reports, and
// its alerts on the session's desktop.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tray/program/TrayProgramFixture.h"
#include "os/Registry.h"
#include "platform/ProductIdentity.h"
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
    // A machine-wide option under the product's Ui key, as the options page leaves it.
    static void setOption(const wchar_t* name, os::DWORD value) {
        os::HKEY opened = nullptr;
        const std::wstring path = std::wstring(vq::getProductRegistryPath()) + L"\\Ui";
        ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, os::KEY_SET_VALUE, nullptr,
                                      &opened, nullptr),
                  0);
        os::UniqueRegistryKey key(opened);
        ASSERT_EQ(os::RegSetValueExW(key.get(), name, 0, os::REG_DWORD, reinterpret_cast<const os::BYTE*>(&value),
                                     sizeof value),
                  0);
    }

    // The tray started, announced as the agent's interface and registered; then the agent sends
    // `messages`. The registration asks for the lists again and empties the quarantine list first,
    // closing the alerts of its items: a removal's alert opened before that would go with it. So
    // the messages go once the tray has taken the characteristics, the answer to the registration's
    // first request, after which it does not register again.
    void startTrayAndSend(const Json& messages) {
        machine.start(trayCommand());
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
};

TEST_F(ThreatAlertsProgramTest, AutoRemoveSendsTheRemoveDecisionWithoutADialog) {
    setOption(L"AutoRemoveMalware", 1);
    setOption(L"ShowSaveYourDocuments", 0);
    setOption(L"AutoSubmissions", 1);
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
    setOption(L"AutoSubmissions", 0);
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

}  // namespace
