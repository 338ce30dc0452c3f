// The agent stand-in run by the machine's service control manager, installed as the product's setup
// installs the agent (its image path names the service) and scripted through the machine's request
// file. The test sends the commands through the command channel as the command programs do.
#include <gtest/gtest.h>

#include "Kernel/ExternCmdChannel.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/InstalledAgent.h"

namespace {

using nlohmann::json;
using testsupport::InstalledAgent;

constexpr const char* PASSWORD = "service password";
const std::vector<json> SCRIPT = {{{"op", "set-shutdown-password"}, {"password", PASSWORD}}};

class AgentServiceTest : public ::testing::Test {
protected:
    testsupport::TestMachine machine;
    InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", SCRIPT};
};

TEST_F(AgentServiceTest, RunsFromItsImagePathAndStopsOnlyForTheRightPassword) {
    ASSERT_TRUE(agent.start());
    EXPECT_EQ(agent.waitForReports("ready").size(), 1u);
    EXPECT_EQ(agent.waitForReports("done").size(), 1u) << "the script was read";

    vq::ExternCmdChannel channel;
    ASSERT_TRUE(channel.initialize());
    ASSERT_TRUE(channel.sendShutdown(L"wrong", false));
    std::vector<json> commands = agent.waitForReports("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["passwordOk"], false);
    EXPECT_EQ(agent.state(), os::SERVICE_RUNNING);

    ASSERT_TRUE(channel.sendShutdown(os::utf8ToWide(PASSWORD), false));
    EXPECT_TRUE(agent.waitForState(os::SERVICE_STOPPED));
    commands = agent.waitForReports("command", 2);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1]["passwordOk"], true);
}

TEST_F(AgentServiceTest, StopsForTheStopControl) {
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(agent.stop());
    EXPECT_TRUE(agent.waitForState(os::SERVICE_STOPPED));
}

// A program started by hand with a second name, or with an unknown option, is refused.
TEST(AgentProgramTest, RefusesUnknownArguments) {
    testsupport::TestMachine machine;
    EXPECT_EQ(machine.run({AGENT_PROGRAM, "--bogus"}), 2);
    EXPECT_EQ(machine.run({AGENT_PROGRAM, "KWZTPNAgent", "Another"}), 2);
}

}  // namespace
