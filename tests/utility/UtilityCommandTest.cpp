// Command lines of the utility, run in this process against the agent stand-in in a test machine:
// what is written, what is returned, whether the password was asked for, and what the agent got.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "UtilityRun.h"
#include "os/Text.h"
#include "support/AgentProcess.h"
#include "support/TestMachine.h"

namespace {

using nlohmann::json;
using testsupport::AgentProcess;

// Every run writes this first, so each expected output in the table holds only what follows it.
const std::string BANNER = "File Version: 9.0.0.979\n\nProduct Version: 9.0.0.979\n\n\n";
const std::string USAGE =
    "USAGE:\tMirelUtility [command] [password] [shutdown timeout, sec]\n"
    "            \tAvailable commands:\n"
    "            \t    shutdown [-s servicename]\n"
    "            \twhere -s servicename is optional.\n"
    "            \t    logmalware [-f filename]\n"
    "\n"
    "            \twhere filename is optional. Default name, vq_systemDbg.log, is used\n"
    "            \tif file name option is missing. Note: logmalware command is for internal use only.\n";
const std::string SHUTDOWN_SENT = "Shutdown command sent successfully.\n\n";
const std::string EXITING = "Exiting.\n\n";
const std::string LOGMALWARE_SENT = "logmalware command sent successfully.\n\n";
const std::string SEND_FAILED = "Failed to send command.\n\n";
constexpr const char* AGENT_PASSWORD = "right password";
// Differs from AGENT_PASSWORD, so any case that prompts expects the agent to see a wrong password.
constexpr const char* TYPED_PASSWORD = "typed at the prompt";
constexpr int SHUTDOWN_TYPE = 1;
constexpr int LOG_FEATURE_TYPE = 513;
constexpr int COMMAND_PROGRAM_SENDER = 0xFFFE;

// A reader that must not be asked: these command lines never wait.
class UnexpectedReader : public commandutility::AgentStateReader {
public:
    // The table expects none of its command lines to reach the wait. That covers no timeout, a
    // zero timeout, one that is no number, negative or followed by more, and a send that fails
    // first. Being asked to open therefore marks the test failed and returns false.
    bool open(std::wstring&) override {
        ADD_FAILURE() << "the call waited for the service";
        return false;
    }
    bool queryState(os::DWORD&, std::wstring&) override { return false; }
};

struct Call {
    std::string output;
    int result = 0;
    bool prompted = false;
};

// Prepends a program name as argv[0] and builds the pointer array only after all inserts, because
// a later insert could reallocate argv and leave earlier c_str pointers dangling. The pointers
// stay valid while argv lives, which spans the call.
Call runUtility(const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> argv{L"Utility"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& argument : argv) pointers.push_back(argument.c_str());
    std::ostringstream out;
    Call call;
    // Only the open retry delay is set apart from the defaults of ExternCmdTimeouts.
    vq::ExternCmdTimeouts quick;
    quick.openRetryDelayMs = 10;
    const commandutility::UtilityEnvironment environment{
        out,
        [&call] {
            call.prompted = true;
            return os::utf8ToWide(TYPED_PASSWORD);
        },
        [] { return std::make_unique<UnexpectedReader>(); },
        quick,
        {}};
    call.result = commandutility::runUtility(static_cast<int>(pointers.size()), pointers.data(), environment);
    call.output = out.str();
    return call;
}

// What the agent should have received; no type: nothing.
struct Expected {
    // Zero means the agent must receive nothing. passwordOk is read only when type is set, and
    // logFileName only for LOG_FEATURE_TYPE.
    int type = 0;
    std::optional<bool> passwordOk;
    std::string logFileName;
};

struct CommandCase {
    const char* name;
    std::vector<std::wstring> arguments;
    std::string output;  // after the banner
    bool prompted;
    Expected command;
};

class UtilityCommandTest : public testing::TestWithParam<CommandCase> {
protected:
    // The machine is a fixture member, so it exists before the agent started in the test body and
    // outlives it.
    testsupport::TestMachine machine;
};

TEST_P(UtilityCommandTest, WritesReturnsAndSendsAsTheCommandLineSays) {
    const CommandCase& c = GetParam();
    AgentProcess agent{AGENT_PROGRAM};
    // Each case starts its own agent holding AGENT_PASSWORD, against which the sent password is
    // judged.
    agent.request({{"op", "set-shutdown-password"}, {"password", AGENT_PASSWORD}});

    const Call call = runUtility(c.arguments);
    EXPECT_EQ(call.output, BANNER + c.output);
    // Every line of the table returns 0, usage and unknown commands included; a non-zero result is
    // covered by the unsent test below.
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.prompted, c.prompted);

    if (c.command.type == 0) {
        // The agent is stopped through its script, so a command sent after all would be seen first.
        agent.request({{"op", "stop"}});
        EXPECT_FALSE(agent.nextEvent("command").has_value());
        return;
    }
    const std::optional<json> command = agent.nextEvent("command");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ((*command)["type"], c.command.type);
    EXPECT_EQ((*command)["sender"], COMMAND_PROGRAM_SENDER);
    // Dereferenced without a check, so every case that has a type must give passwordOk.
    EXPECT_EQ((*command)["passwordOk"], *c.command.passwordOk);
    if (c.command.type == LOG_FEATURE_TYPE) {
        const json& fields = (*command)["fields"];
        // A log command carries four fields: the one at index 1 must be 1, and the one at index 3
        // must be the file name.
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[1], 1) << "the malware feature";
        EXPECT_EQ(fields[3], c.command.logFileName);
    }
}

const std::wstring LONG_PASSWORD(100, L'p');

// Each row gives the arguments, the text after the banner, whether a prompt is expected, and what
// the agent should get. Commands compare case-sensitively, and an option without its value falls
// back to usage. A -f name of 100 characters arrives cut to 80, an empty name is sent empty, and
// an argument after logmalware's password is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, UtilityCommandTest,
    testing::Values(
        CommandCase{"NoCommand", {}, USAGE, false, {}},
        CommandCase{"UnknownCommand", {L"stop"}, "Unknown command.\n\n" + USAGE, false, {}},
        CommandCase{"CommandsCompareWithCase", {L"Shutdown", L"x"}, "Unknown command.\n\n" + USAGE, false, {}},
        CommandCase{"ServiceOptionAlone", {L"shutdown", L"-s"}, USAGE, false, {}},
        CommandCase{"ServiceWithoutPassword", {L"shutdown", L"-s", L"KWZTPNAgent"}, USAGE, false, {}},
        CommandCase{"FileOptionAlone", {L"logmalware", L"-f"}, USAGE, false, {}},
        CommandCase{"ShutdownWithPassword", {L"shutdown", L"right password"}, SHUTDOWN_SENT + EXITING, false,
                    {SHUTDOWN_TYPE, true, ""}},
        CommandCase{"ShutdownWithWrongPassword", {L"shutdown", L"wrong"}, SHUTDOWN_SENT + EXITING, false,
                    {SHUTDOWN_TYPE, false, ""}},
        CommandCase{"ZeroTimeoutDoesNotWait", {L"shutdown", L"wrong", L"0"}, SHUTDOWN_SENT + EXITING, false,
                    {SHUTDOWN_TYPE, false, ""}},
        CommandCase{"TimeoutThatIsNoNumber", {L"shutdown", L"wrong", L"soon"}, SHUTDOWN_SENT + EXITING, false,
                    {SHUTDOWN_TYPE, false, ""}},
        CommandCase{"TimeoutFollowedByMore", {L"shutdown", L"wrong", L"5", L"more"}, SHUTDOWN_SENT + EXITING,
                    false, {SHUTDOWN_TYPE, false, ""}},
        CommandCase{"NegativeTimeout", {L"shutdown", L"wrong", L" -5"}, SHUTDOWN_SENT + EXITING, false,
                    {SHUTDOWN_TYPE, false, ""}},
        CommandCase{"ShutdownPrompts", {L"shutdown"}, SHUTDOWN_SENT + EXITING, true, {SHUTDOWN_TYPE, false, ""}},
        CommandCase{"ServiceOptionWithPassword", {L"shutdown", L"-s", L"KWZTPNAgent", L"right password"},
                    SHUTDOWN_SENT + EXITING, false, {SHUTDOWN_TYPE, true, ""}},
        // "-s" counts only right after the command; elsewhere it is the password.
        CommandCase{"LaterServiceOptionIsThePassword", {L"shutdown", L"wrong", L"-s"}, SHUTDOWN_SENT + EXITING,
                    false, {SHUTDOWN_TYPE, false, ""}},
        CommandCase{"LogMalwarePrompts", {L"logmalware"}, LOGMALWARE_SENT, true,
                    {LOG_FEATURE_TYPE, false, "vq_systemDbg.log"}},
        CommandCase{"LogMalwareWithPassword", {L"logmalware", L"right password", L"ignored"}, LOGMALWARE_SENT, false,
                    {LOG_FEATURE_TYPE, true, "vq_systemDbg.log"}},
        CommandCase{"LogMalwareToFilePrompts", {L"logmalware", L"-f", L"x.log"}, LOGMALWARE_SENT, true,
                    {LOG_FEATURE_TYPE, false, "x.log"}},
        CommandCase{"LogMalwareToFileWithPassword", {L"logmalware", L"-f", L"x.log", L"right password"},
                    LOGMALWARE_SENT, false, {LOG_FEATURE_TYPE, true, "x.log"}},
        CommandCase{"EmptyFileName", {L"logmalware", L"-f", L"", L"right password"}, LOGMALWARE_SENT, false,
                    {LOG_FEATURE_TYPE, true, ""}},
        CommandCase{"LongFileNameIsCut", {L"logmalware", L"-f", std::wstring(100, L'f'), L"right password"},
                    LOGMALWARE_SENT, false, {LOG_FEATURE_TYPE, true, std::string(80, 'f')}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// An argument of more than 80 characters is used cut to its first 80.
TEST(UtilityPasswordTest, LongPasswordIsCutToEightyCharacters) {
    // As in the fixture, the machine is made before the agent is started.
    testsupport::TestMachine machine;
    AgentProcess agent{AGENT_PROGRAM};
    // The agent holds exactly 80 characters while 81 are passed, so passwordOk being true shows
    // that only the first 80 were used.
    agent.request({{"op", "set-shutdown-password"}, {"password", std::string(80, 'p')}});
    const Call call = runUtility({L"logmalware", std::wstring(81, L'p')});
    EXPECT_EQ(call.output, BANNER + LOGMALWARE_SENT);
    const std::optional<json> command = agent.nextEvent("command");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ((*command)["passwordOk"], true);
}

// Without an agent serving the command device the command cannot go out, and the caller is told.
TEST(UtilityUnsentTest, CommandThatCannotBeSentGivesMinusThree) {
    testsupport::TestMachine machine;
    // No agent is started, so the send fails. The timeout of 10 must lead to no wait, since
    // UnexpectedReader would mark the test failed if it were opened.
    const Call shutdown = runUtility({L"shutdown", L"secret", L"10"});
    EXPECT_EQ(shutdown.output, BANNER + SEND_FAILED);
    EXPECT_EQ(shutdown.result, -3);
    // logmalware, which has no wait, gives the same text and the same -3.
    const Call logMalware = runUtility({L"logmalware", L"secret"});
    EXPECT_EQ(logMalware.output, BANNER + SEND_FAILED);
    EXPECT_EQ(logMalware.result, -3);
}

}  // namespace
