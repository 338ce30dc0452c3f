// The agent's state and notifications reaching the person through the real tray program: the agent
// stand-in sends what it would send, and the alerts and toasts open and close on the session's
// desktop; what the tray answers shows in the agent's reports.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tray/program/TrayProgramFixture.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

constexpr const char* TOAST_TITLE = "KWZ TPN";
constexpr const char* RESTART_TITLE = "Restart needed";
constexpr const char* SHUTDOWN_TITLE = "Protection service stopped";
constexpr const char* REMOVAL_TITLE = "Removing a threat";

class AgentStateScenarioTest : public traytests::TrayProgramFixture {
protected:
    void SetUp() override {
        TrayProgramFixture::SetUp();
        tray = &machine.start(trayCommand());
        ASSERT_TRUE(waitUntil([&] { return countOf("UIRequestInfoXCmdMsgStruct", 3) == 1; }));
    }

    void send(const std::string& message, const Json& fields = Json::array()) {
        EXPECT_EQ(agent.request({{"op", "send"}, {"message", message}, {"fields", fields}}).status, 0) << message;
    }
    void sendNotification(std::uint8_t flags, const std::string& key, const std::string& title, std::uint32_t seconds) {
        send("NotificationMsgStruct", {flags, key, title, "<p>" + title + " body</p>", seconds, 0, 320, 110, 0});
    }


    // The ids of the shown windows with this title, in the desktop's order.
    std::vector<std::string> shown(const std::string& title) {
        std::vector<std::string> ids;
        const Json state = desktopState();
        if (!state.contains("windows")) return ids;
        for (const Json& window : state["windows"])
            if (window["title"] == title && window["visible"] == true) ids.push_back(window["id"]);
        return ids;
    }
    bool showsOne(const std::string& title) { return shown(title).size() == 1; }
    bool showsNone(const std::string& title) { return shown(title).empty(); }

    testsupport::ChildProcess* tray = nullptr;
};

TEST_F(AgentStateScenarioTest, ThreeToastsShowOneAfterTheOtherAndTimingOutSendsNothing) {
    sendNotification(0x02, "agent-1", "First", 1);
    sendNotification(0x02, "local2", "Second", 1);
    sendNotification(0x03, "agent-3", "Third", 1);
    std::vector<std::string> seen;
    ASSERT_TRUE(waitUntil([&] {
        std::vector<std::string> now = shown(TOAST_TITLE);
        if (now.size() == 2 && !seen.empty()) {
            // The desktop may list the closing toast for a moment beside the next one.
            EXPECT_TRUE(now[0] == seen.back() || now[1] == seen.back()) << "two toasts open at once";
            now.erase(std::remove(now.begin(), now.end(), seen.back()), now.end());
        }
        EXPECT_LE(now.size(), 1u) << "one toast at a time";
        if (now.size() == 1 && (seen.empty() || seen.back() != now[0])) seen.push_back(now[0]);
        return seen.size() == 3 && now.empty();
    })) << seen.size();
    waitForEverythingSentSoFar();
    EXPECT_EQ(countOf("UIProcessNotificationXCmdMsgStruct", "agent-1"), 0u);
    EXPECT_EQ(countOf("UIProcessNotificationXCmdMsgStruct", "agent-3"), 0u);
}

TEST_F(AgentStateScenarioTest, AWithdrawalOfAKeptNotificationIsReportedForTheAgentsKey) {
    sendNotification(0x01, "agent-kept", "Kept", 0);
    sendNotification(0x01, "local9", "Local", 0);
    sendNotification(0x41, "local9", "", 0);
    sendNotification(0x41, "agent-kept", "", 0);
    ASSERT_TRUE(waitUntil([&] { return countOf("UIProcessNotificationXCmdMsgStruct", "agent-kept") == 1; }));
    const auto sent = agent.waitForReports("command", 1);
    std::vector<Json> withdrawn;
    for (const Json& command : sent)
        if (command["name"] == "UIProcessNotificationXCmdMsgStruct") withdrawn.push_back(command["fields"]);
    EXPECT_EQ(withdrawn, (std::vector<Json>{Json{"agent-kept", 2}})) << "the local key is the tray's own";
    EXPECT_TRUE(showsNone(TOAST_TITLE));
}

TEST_F(AgentStateScenarioTest, ARemovalAlertOpensAtTheStartAndClosesWhenARestartIsStillOrNewlyNeeded) {
    send("RIDRemoveStartedMsgStruct");
    ASSERT_TRUE(waitUntil([&] { return showsOne(REMOVAL_TITLE); }));
    send("RIDRemoveStartedMsgStruct");
    send("RebootStillNeededMsgStruct");
    EXPECT_TRUE(waitUntil([&] { return showsNone(REMOVAL_TITLE); }));

    send("RIDRemoveStartedMsgStruct");
    ASSERT_TRUE(waitUntil([&] { return showsOne(REMOVAL_TITLE); }));
    send("RebootRequiredMsgStruct");
    EXPECT_TRUE(waitUntil([&] { return showsNone(REMOVAL_TITLE) && showsOne(RESTART_TITLE); }));
    send("RebootRequiredMsgStruct");
    send("AgentShutdownDetectedMsgStruct");
    EXPECT_TRUE(waitUntil([&] { return showsOne(SHUTDOWN_TITLE); }));
    EXPECT_EQ(shown(RESTART_TITLE).size(), 1u) << "a second restart message opens no second alert";
}

}  // namespace
