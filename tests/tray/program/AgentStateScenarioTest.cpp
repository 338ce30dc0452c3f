// The agent's state and notifications reaching the person through the real tray program: the agent
// stand-in sends what it would send, and the alerts and toasts open and close on the session's
// desktop (its state, and its record of what it showed); what the tray answers shows in the agent's
// reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tray/program/TrayProgramFixture.h"
#include "support/DesktopRecord.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

// Window captions matched exactly against the desktop's visible windows.
constexpr const char* TOAST_TITLE = "KWZ TPN";
constexpr const char* RESTART_TITLE = "Restart needed";
constexpr const char* SHUTDOWN_TITLE = "Protection service stopped";
constexpr const char* REMOVAL_TITLE = "Removing a threat";

class AgentStateScenarioTest : public traytests::TrayProgramFixture {
protected:
    void SetUp() override {
        TrayProgramFixture::SetUp();
        tray = &machine.start(trayCommand());
        // Waits until the tray has sent its registration's last request exactly once, so the
        // test's messages reach a registered tray. The second lambda gives the failure text.
        ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; },
                              [&] { return Json(commands(1)).dump(); }));
    }

    void send(const std::string& message, const Json& fields = Json::array()) {
        EXPECT_EQ(agent.request({{"op", "send"}, {"message", message}, {"fields", fields}}).status, 0) << message;
    }
    void sendNotification(std::uint8_t flags, const std::string& key, const std::string& title, std::uint32_t seconds) {
        // The body is the title wrapped as "<p>Title body</p>"; the last four fields are fixed for
        // every notification.
        send("NotificationMsgStruct", {flags, key, title, "<p>" + title + " body</p>", seconds, 0, 320, 110, 0});
    }


    // The ids of the shown windows with this title, in the desktop's order.
    std::vector<std::string> shown(const std::string& title) {
        std::vector<std::string> ids;
        const Json state = desktopState();
        // With no window list in the desktop state, no window is shown.
        if (!state.contains("windows")) return ids;
        for (const Json& window : state["windows"])
            if (window["title"] == title && window["visible"] == true) ids.push_back(window["id"]);
        return ids;
    }
    bool showsOne(const std::string& title) { return shown(title).size() == 1; }
    bool showsNone(const std::string& title) { return shown(title).empty(); }

    testsupport::ChildProcess* tray = nullptr;
};

// Each toast is given one second. Waiting for three "closed" events in the desktop record catches
// toasts that open and close between two polls.
TEST_F(AgentStateScenarioTest, ThreeToastsShowOneAfterTheOtherAndTimingOutSendsNothing) {
    sendNotification(0x02, "agent-1", "First", 1);
    sendNotification(0x02, "local2", "Second", 1);
    sendNotification(0x03, "agent-3", "Third", 1);
    // Judged by the desktop's record: a toast that opens and times out between two looks at the
    // desktop is still in it.
    std::vector<testsupport::WindowEvent> toasts;
    ASSERT_TRUE(waitUntil([&] {
        toasts = testsupport::windowEventsTitled(machine.root(), TOAST_TITLE);
        return std::count_if(toasts.begin(), toasts.end(), [](const auto& event) { return event.what == "closed"; }) == 3;
    }, [&] { return testsupport::describe(toasts).dump(); }));
    std::vector<std::string> shownInTurn;
    std::string onScreen;
    // onScreen holds the toast currently shown, and only its own close clears it, so a second
    // "shown" before that close fails the check.
    for (const testsupport::WindowEvent& event : toasts) {
        if (event.what == "shown") {
            EXPECT_EQ(onScreen, "") << "two toasts at once: " << testsupport::describe(toasts).dump();
            onScreen = event.window;
            shownInTurn.push_back(event.window);
        } else if (event.window == onScreen) {
            onScreen.clear();
        }
    }
    EXPECT_EQ(shownInTurn.size(), 3u) << testsupport::describe(toasts).dump();
    EXPECT_EQ(std::set<std::string>(shownInTurn.begin(), shownInTurn.end()).size(), 3u) << "each toast is a window of its own";
    // The tray must have handled everything sent so far before the absence of a report means
    // anything.
    waitForEverythingSentSoFar();
    EXPECT_EQ(countOf("UIProcessNotificationXCmdMsgStruct", "agent-1"), 0u);
    EXPECT_EQ(countOf("UIProcessNotificationXCmdMsgStruct", "agent-3"), 0u);
}

// Both notifications are kept (zero seconds), then each is withdrawn in turn. Only the agent's key
// is reported, with the fields "agent-kept" and 2; "local9" causes no command.
TEST_F(AgentStateScenarioTest, AWithdrawalOfAKeptNotificationIsReportedForTheAgentsKey) {
    sendNotification(0x01, "agent-kept", "Kept", 0);
    sendNotification(0x01, "local9", "Local", 0);
    sendNotification(0x41, "local9", "", 0);
    sendNotification(0x41, "agent-kept", "", 0);
    ASSERT_TRUE(waitUntil([&] { return countOf("UIProcessNotificationXCmdMsgStruct", "agent-kept") == 1; },
                          [&] { return Json(commands(1)).dump(); }));
    // The report list is read once and filtered, so commands of other names do not count.
    const auto sent = agent.waitForReports("command", 1);
    std::vector<Json> withdrawn;
    for (const Json& command : sent)
        if (command["name"] == "UIProcessNotificationXCmdMsgStruct") withdrawn.push_back(command["fields"]);
    EXPECT_EQ(withdrawn, (std::vector<Json>{Json{"agent-kept", 2}})) << "the local key is the tray's own";
    EXPECT_TRUE(showsNone(TOAST_TITLE));
}

// Two rounds test the removal alert. First, a repeated start and then RebootStillNeeded close it.
// Second, RebootRequired closes it and opens the restart alert. A second RebootRequired and a
// shutdown then add the shutdown alert while the restart alert stays single.
TEST_F(AgentStateScenarioTest, ARemovalAlertOpensAtTheStartAndClosesWhenARestartIsStillOrNewlyNeeded) {
    send("RIDRemoveStartedMsgStruct");
    ASSERT_TRUE(waitUntil([&] { return showsOne(REMOVAL_TITLE); }, [&] { return desktopState().dump(); }));
    send("RIDRemoveStartedMsgStruct");
    send("RebootStillNeededMsgStruct");
    EXPECT_TRUE(waitUntil([&] { return showsNone(REMOVAL_TITLE); }, [&] { return desktopState().dump(); }));

    send("RIDRemoveStartedMsgStruct");
    ASSERT_TRUE(waitUntil([&] { return showsOne(REMOVAL_TITLE); }, [&] { return desktopState().dump(); }));
    send("RebootRequiredMsgStruct");
    EXPECT_TRUE(waitUntil([&] { return showsNone(REMOVAL_TITLE) && showsOne(RESTART_TITLE); }, [&] { return desktopState().dump(); }));
    send("RebootRequiredMsgStruct");
    send("AgentShutdownDetectedMsgStruct");
    EXPECT_TRUE(waitUntil([&] { return showsOne(SHUTDOWN_TITLE); }, [&] { return desktopState().dump(); }));
    EXPECT_EQ(shown(RESTART_TITLE).size(), 1u) << "a second restart message opens no second alert";
}

}  // namespace
