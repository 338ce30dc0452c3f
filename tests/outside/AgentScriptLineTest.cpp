// The agent stand-in's script, one line at a time, as its standard input and its service's request
// file give it: a request per line as a JSON object; anything else is reported and skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/AgentStandIn.h"

namespace {

using nlohmann::json;

class AgentScriptLineTest : public ::testing::Test {
protected:
    std::vector<json> reports;
    agent::AgentStandIn agentStandIn{agent::AgentSettings{"TestPfx1", "Test phrase 42"},
                                     [this](const json& report) { reports.push_back(report); }};
};

TEST_F(AgentScriptLineTest, AnEmptyLineIsSkippedSilently) {
    EXPECT_TRUE(agentStandIn.controlLine(""));
    EXPECT_TRUE(reports.empty());
}

TEST_F(AgentScriptLineTest, ALineThatIsNoJsonObjectIsReportedAndTheScriptGoesOn) {
    for (const std::string& line : {std::string("not json"), std::string("[1, 2]"), std::string("\"op\""),
                                    std::string("{\"op\": ")}) {
        reports.clear();
        EXPECT_TRUE(agentStandIn.controlLine(line)) << line;
        ASSERT_EQ(reports.size(), 1u) << line;
        EXPECT_EQ(reports[0], (json{{"event", "error"}, {"text", "a JSON object per line wanted"}})) << line;
    }
}

TEST_F(AgentScriptLineTest, ARequestLineIsCarriedOut) {
    EXPECT_TRUE(agentStandIn.controlLine(R"({"op": "grant-access", "access": 3})"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (json{{"event", "done"}, {"op", "grant-access"}}));

    EXPECT_FALSE(agentStandIn.controlLine(R"({"op": "stop"})")) << "a stop request ends the agent";
}

}  // namespace
