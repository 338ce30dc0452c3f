// The command utility end to end: libUtility.so called through the host program, and QuietHelper,
// each a process of its own, against the agent stand-in installed as the machine's agent service.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/Services.h"
#include "support/AgentProcess.h"
#include "support/InstalledAgent.h"
#include "support/ProgramRun.h"

namespace {

using nlohmann::json;
using testsupport::InstalledAgent;
using testsupport::TestMachine;

constexpr const char* PASSWORD = "agent password";
const std::vector<json> SCRIPT = {{{"op", "set-shutdown-password"}, {"password", PASSWORD}}};
const std::string SHUTDOWN_SENT = "Shutdown command sent successfully.\n\n";
const std::string SHUTDOWN_DONE = "Shutdown successfull. Exiting.\n\n";
const std::string SHUTDOWN_TIMED_OUT = "Timeout waiting for shutdown. Exiting.\n\n";

struct ProgramRun {
    int status = -1;  // the exit status: the low 8 bits of the utility's result through the host
    std::string output;
};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs a program of the command utility in the machine with its standard output in a file.
ProgramRun runProgram(TestMachine& machine, std::vector<std::string> command) {
    const std::string outputFile = machine.hostPath("utility-output.txt");
    command.insert(command.begin(), {"sh", "-c", "out=$1; shift; exec \"$@\" >\"$out\"", "sh", outputFile});
    ProgramRun run;
    run.status = machine.run(command);
    std::ifstream output(outputFile);
    run.output.assign(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
    return run;
}

ProgramRun hostUtility(TestMachine& machine, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {HOST_PROGRAM, UTILITY_LIBRARY, "utility"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(machine, command);
}

int exitStatusOf(int result) { return result & 0xFF; }

class UtilityServiceTest : public ::testing::Test {
protected:
    TestMachine machine;
};

TEST_F(UtilityServiceTest, ShutdownWithTheRightPasswordWaitsUntilTheServiceHasStopped) {
    InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", SCRIPT);
    ASSERT_TRUE(agent.start());

    const ProgramRun run = hostUtility(machine, {"shutdown", PASSWORD, "20"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(endsWith(run.output, SHUTDOWN_SENT + SHUTDOWN_DONE)) << run.output;
    EXPECT_EQ(agent.state(), os::SERVICE_STOPPED);
    const std::vector<json> commands = agent.waitForReports("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["passwordOk"], true);
}

TEST_F(UtilityServiceTest, ShutdownWithAWrongPasswordEndsWhenTheTimeoutHasPassed) {
    InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", SCRIPT);
    ASSERT_TRUE(agent.start());

    const ProgramRun run = hostUtility(machine, {"shutdown", "wrong password", "1"});
    EXPECT_EQ(run.status, exitStatusOf(-1));
    EXPECT_TRUE(endsWith(run.output, SHUTDOWN_SENT + SHUTDOWN_TIMED_OUT)) << run.output;
    EXPECT_EQ(agent.state(), os::SERVICE_RUNNING);
    const std::vector<json> commands = agent.waitForReports("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["passwordOk"], false);

    // QuietHelper runs the same command and hides the outcome from its exit code.
    const ProgramRun quiet = runProgram(machine, {QUIET_HELPER_PROGRAM, "shutdown", "wrong password", "1"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(endsWith(quiet.output, SHUTDOWN_SENT + SHUTDOWN_TIMED_OUT)) << quiet.output;
}

TEST_F(UtilityServiceTest, WithoutTheAgentServiceTheWaitSaysWhyItCannotReadItsState) {
    testsupport::AgentProcess agent{AGENT_PROGRAM};
    agent.request({{"op", "set-shutdown-password"}, {"password", PASSWORD}});

    // The system's text ends its own line, and the message one more.
    const ProgramRun run = hostUtility(machine, {"shutdown", PASSWORD, "5"});
    EXPECT_EQ(run.status, exitStatusOf(-2));
    EXPECT_TRUE(endsWith(run.output, SHUTDOWN_SENT + "Failed to find 'KWZTPNAgent' service. Error number: 1060. "
                                                     "Error description: The specified service does not exist as "
                                                     "an installed service.\r\n\n"))
        << run.output;
    EXPECT_TRUE(agent.nextEvent("command").has_value());
}

// "-s" names the service the wait reads; the command itself goes to the same agent.
TEST_F(UtilityServiceTest, ShutdownOfANamedServiceWaitsForThatService) {
    InstalledAgent agent(machine, AGENT_PROGRAM, "KWZOtherAgent", SCRIPT);
    ASSERT_TRUE(agent.start());

    const ProgramRun run = hostUtility(machine, {"shutdown", "-s", "KWZOtherAgent", PASSWORD, "20"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(endsWith(run.output, SHUTDOWN_SENT + SHUTDOWN_DONE)) << run.output;
    EXPECT_EQ(agent.state(), os::SERVICE_STOPPED);
}

TEST_F(UtilityServiceTest, QuietHelperAsksTheServiceForTheMalwareLog) {
    InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", SCRIPT);
    ASSERT_TRUE(agent.start());

    const ProgramRun run = runProgram(machine, {QUIET_HELPER_PROGRAM, "logmalware", "-f", "demo.log", PASSWORD});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(endsWith(run.output, "logmalware command sent successfully.\n\n")) << run.output;
    const std::vector<json> commands = agent.waitForReports("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["type"], 513);
    EXPECT_EQ(commands[0]["sender"], 0xFFFE);
    EXPECT_EQ(commands[0]["passwordOk"], true);
    EXPECT_EQ(commands[0]["fields"][3], "demo.log");
    EXPECT_EQ(agent.state(), os::SERVICE_RUNNING);
}

// Outside a machine the command cannot be sent; the person is told why beside the utility's own text.
TEST(QuietHelperOutsideAMachine, SaysWhyTheCommandCannotBeSent) {
    const testsupport::ProgramRun run =
        testsupport::runProgram(testsupport::outsideMachine({QUIET_HELPER_PROGRAM, "shutdown", PASSWORD}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(endsWith(run.output, "Failed to send command.\n\n")) << run.output;
    EXPECT_EQ(run.errors, testsupport::unsetRootNotice("QuietHelper"));
}

}  // namespace
