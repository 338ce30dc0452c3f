// The agent stand-in's rules: messages it sends whenever a command of a type, and of an action when
// the rule names one, arrives. Here in one process, the commands handed to it as the device loop hands
// them; no tray program is registered, so each message sent is reported undelivered (error 2).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/UICommands.h"
#include "agent/AgentStandIn.h"
#include "agent/ChallengeCheck.h"

namespace {

using nlohmann::json;

constexpr const char* PREFIX = "TestPfx1";
constexpr std::uint32_t NOW = 1765700000;

class AgentRuleTest : public ::testing::Test {
protected:
    template <class Command>
    void deliver(Command& command) {
        agent::Delivery delivery;
        delivery.complete = true;
        delivery.authenticator = agent::authenticatorOf(PREFIX, NOW);
        // pack() has to run before getBuffer() is read, and its return value bounds the copy, so
        // only the packed bytes go into the delivery.
        const std::uint32_t length = command.pack();
        delivery.command.assign(command.getBuffer(), command.getBuffer() + length);
        ASSERT_TRUE(agentStandIn.takeDelivery(delivery, NOW));
    }

    // Keeps the recorded reports whose "event" equals `event`, in the order they came, so tests
    // can index the first, second and later reports of one kind.
    std::vector<json> reportsOf(const std::string& event) const {
        std::vector<json> found;
        for (const json& report : reports)
            if (report["event"] == event) found.push_back(report);
        return found;
    }

    std::vector<json> reports;
    agent::AgentStandIn agentStandIn{agent::AgentSettings{PREFIX, "Test phrase 42"},
                                     [this](const json& report) { reports.push_back(report); }};
};

TEST_F(AgentRuleTest, ARuleMatchesItsCommandByNameOrTypeAndItsActionWhenItNamesOne) {
    // The first rule names its command by class name and requires action 2; the second names its
    // command by number and no action, so it fires for any action; each accepted rule gives one
    // "done" report.
    ASSERT_TRUE(agentStandIn.controlLine(
        R"({"op": "on", "command": "UIProcessRidXCmdMsgStruct", "action": 2,
            "send": [{"message": "RIDRestoredMsgStruct", "fields": ["Q-1", "<restored/>"]}]})"));
    ASSERT_TRUE(agentStandIn.controlLine(
        R"({"op": "on", "command": 1037, "send": [{"message": "SoftwareUpdateUnavailableStruct"},
            {"message": "SoftwareUpdateAvailableStruct", "fields": ["5.2"]}]})"));
    ASSERT_EQ(reportsOf("done").size(), 2u);

    vq::UIProcessRidXCmdMsgStruct destroy;
    destroy.action = 1;
    deliver(destroy);
    EXPECT_TRUE(reportsOf("rule").empty()) << "action 1 is not the rule's";

    vq::UIProcessRidXCmdMsgStruct restore;
    restore.action = 2;
    deliver(restore);
    vq::UICheckForUpdateXCmdMsgStruct check;
    deliver(check);

    const std::vector<json> fired = reportsOf("rule");
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], (json{{"event", "rule"}, {"command", "UIProcessRidXCmdMsgStruct"}, {"action", 2}, {"messages", 1}}));
    // The rule report names the command as the rule named it, carries "action" only when the rule
    // named one, and counts the rule's messages.
    EXPECT_EQ(fired[1], (json{{"event", "rule"}, {"command", 1037}, {"messages", 2}}));
    const std::vector<json> sent = reportsOf("delivered");
    // Three messages: one from the first rule and two from the second; the first rule's message is
    // type 7, and the second rule's last is type 14.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["type"], 7);
    EXPECT_EQ(sent[2]["type"], 14);
    EXPECT_EQ(sent[2]["error"], 2) << "no tray program is registered";
}

TEST_F(AgentRuleTest, ARuleThatCannotBeKeptIsReportedAndNotKept) {
    const struct {
        const char* line;
        std::string reason;
    } cases[] = {
        {R"({"op": "on", "send": [{"message": "RebootRequiredMsgStruct"}]})", "\"command\" wanted"},
        {R"({"op": "on", "command": -3, "send": [{"message": "RebootRequiredMsgStruct"}]})", "\"command\" wanted"},
        {R"({"op": "on", "command": 1025, "action": "now", "send": [{"message": "RebootRequiredMsgStruct"}]})",
         "\"action\" must be a number"},
        {R"({"op": "on", "command": 1025})", "\"send\" wanted"},
        {R"({"op": "on", "command": 1025, "send": [{"message": "RebootMsgStruct"}]})", "no message class"},
        {R"({"op": "on", "notification": "", "send": [{"message": "RebootRequiredMsgStruct"}]})",
         "\"notification\" wanted"},
        {R"({"op": "on", "notification": "summary", "command": 1025, "send": [{"message": "RebootRequiredMsgStruct"}]})",
         "\"notification\" wanted"},
        {R"({"op": "on", "notification": "summary", "action": 1, "send": [{"message": "RebootRequiredMsgStruct"}]})",
         "\"notification\" wanted"},
    };
    for (const auto& each : cases) {
        reports.clear();
        EXPECT_TRUE(agentStandIn.controlLine(each.line));
        ASSERT_EQ(reports.size(), 1u) << each.line;
        EXPECT_EQ(reports[0]["event"], "error") << each.line;
        EXPECT_NE(reports[0]["text"].get<std::string>().find(each.reason), std::string::npos) << reports[0].dump();
    }
    // With every rule refused, the reboot command fires none, so no refused line left a rule
    // behind.
    reports.clear();
    vq::UIRebootXCmdMsgStruct reboot;
    deliver(reboot);
    EXPECT_TRUE(reportsOf("rule").empty());
}

TEST_F(AgentRuleTest, ARequestWithAMemberOfTheWrongKindIsReportedAndTheAgentGoesOn) {
    EXPECT_TRUE(agentStandIn.controlLine(R"({"op": "grant-access", "access": "all"})"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["event"], "error");
    EXPECT_NE(reports[0]["text"].get<std::string>().find("request not understood"), std::string::npos);
    EXPECT_TRUE(agentStandIn.controlLine(R"({"op": "grant-access", "access": 3})"));
    EXPECT_EQ(reports.back(), (json{{"event", "done"}, {"op", "grant-access"}}));
}

}  // namespace
