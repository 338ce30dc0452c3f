// The agent stand-in as the machine's agent service, taking requests while it runs: the test hands
// them to its request pipe as `KWZTPNAgent --request` does, and plays the tray program: it serves the
// user-interface channel as the tray does (UiChannelReader) and sends its commands through the
// command channel.
#include <gtest/gtest.h>

#include <memory>

#include "Kernel/AgentMessages.h"
#include "Kernel/ExternCmdChannel.h"
#include "Kernel/StatusFamilies.h"
#include "agent/MessageEncoder.h"
#include "os/Services.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/InstalledAgent.h"
#include "support/UiChannelReader.h"

namespace {

using nlohmann::json;
using testsupport::InstalledAgent;

// The same name is served by the tray reader and sent in the UI status, so the service's messages
// reach the channel this test reads.
constexpr const wchar_t* CHANNEL_NAME = L"1262304000321";

std::vector<std::uint8_t> bytesOf(const json& form) {
    std::vector<std::uint8_t> bytes;
    std::string problem;
    EXPECT_TRUE(agent::encodeMessage(form, bytes, problem)) << problem;
    return bytes;
}

// pack() must run first; its length bounds the copy, so the packed message can be compared byte
// for byte.
std::vector<std::uint8_t> packed(vq::Container& message) {
    const std::uint32_t length = message.pack();
    return std::vector<std::uint8_t>(message.getBuffer(), message.getBuffer() + length);
}

class AgentServiceRequestsTest : public ::testing::Test {
protected:
    // The tray channel is served before anything writes to it, and "ready" is awaited before the
    // command channel opens. The UI status registers the test as the tray, and the client
    // registration is the first message back. Its clientId is set on the channel for the commands
    // the tests send later.
    void SetUp() override {
        ASSERT_TRUE(tray.serving());
        ASSERT_TRUE(agent.start());
        ASSERT_EQ(agent.waitForReports("ready").size(), 1u);
        ASSERT_TRUE(channel.initialize());
        ASSERT_TRUE(channel.sendUIStatus(1, 2, L"alice", os::GetCurrentProcessId(), CHANNEL_NAME, L"en-US"));
        std::unique_ptr<vq::ClientRegistrationMsgStruct> registration = tray.nextAs<vq::ClientRegistrationMsgStruct>();
        ASSERT_NE(registration, nullptr);
        channel.setClientId(registration->clientId);
    }

    // Hands one request to the running service; the transport's acknowledgement says it was taken.
    void request(const json& line) {
        // Status 0 only means the request was handed over: a malformed request still ends with 0
        // and shows up as an "error" report.
        const testsupport::ProgramRun run = agent.request(line);
        EXPECT_EQ(run.status, 0) << line.dump() << ": " << run.errors;
    }

    // Declared before `agent`, which is built from it; members are constructed in declaration
    // order.
    testsupport::TestMachine machine;
    testsupport::UiChannelReader tray{CHANNEL_NAME};
    InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {}};
    vq::ExternCmdChannel channel;
};

TEST_F(AgentServiceRequestsTest, SendsEachKindOfMessageToTheRunningTrayOnRequest) {
    const json forms[] = {
        json::parse(R"({"message": "MalwareDetectedMsgStruct", "fields": [41, 2, "C:\\TEMP\\DROPPER.EXE", "0110",
                        "Trojan.Dropper", "Trojan", "Drops programs", "C:\\TEMP\\HOST.EXE", "", 3]})"),
        json::parse(R"({"message": "RIDRemovedMsgStruct", "fields": ["Q-0007", "2026-12-14T10:00:00Z",
                        "C:\\TEMP", "DROPPER.EXE", "Trojan.Dropper", "Trojan", "", "", "<removal/>", 1]})"),
        json::parse(R"({"message": "SoftwareUpdateAvailableStruct", "fields": ["5.2.0", "Faster scans", "",
                        "https://updates.example/5.2.0"]})"),
        json::parse(R"({"message": "PIDListItemAddedMsgStruct", "fields": [4711, 9, "notepad.exe"]})"),
        json::parse(R"({"message": "PIDEndOfListMsgStruct"})"),
        json::parse(R"({"message": "ConfigDataMsgStruct", "fields": [12, 1, 0, [["Hides", "Hides its window", 1, ""]]]})"),
        json::parse(R"({"message": "ReportableEventMsgStruct", "fields": ["ThreatBlocked", [["file", "a.exe"]]]})"),
        json::parse(R"({"message": "NotificationMsgStruct", "fields": [1, "n-1", "Title", "Body", 10]})"),
        json::parse(R"({"message": "AgentShutdownDetectedMsgStruct"})"),
        json::parse(R"({"hex": "317500000500"})"),
    };
    // Each form becomes a send request by adding "op"; the raw "hex" form is checked the same way
    // as the named messages.
    for (const json& form : forms) {
        json line = form;
        line["op"] = "send";
        request(line);
        std::unique_ptr<vq::Container> received = tray.next();
        ASSERT_NE(received, nullptr) << form.dump();
        EXPECT_EQ(packed(*received), bytesOf(form)) << form.dump();
    }
    // One more delivery than the forms, counting the client registration sent during SetUp.
    EXPECT_EQ(agent.waitForReports("delivered", 1 + std::size(forms)).size(), 1 + std::size(forms));
}

TEST_F(AgentServiceRequestsTest, TheDetectionArrivesWithItsFields) {
    // Only the first six fields are given; the first is read back as nodeId, the third as text1
    // and the fifth as text3.
    request(json::parse(R"({"op": "send", "message": "MalwareDetectedMsgStruct",
                            "fields": [41, 2, "C:\\TEMP\\DROPPER.EXE", "0110", "Trojan.Dropper", "Trojan"]})"));
    std::unique_ptr<vq::MalwareDetectedMsgStruct> detection = tray.nextAs<vq::MalwareDetectedMsgStruct>();
    ASSERT_NE(detection, nullptr);
    EXPECT_EQ(detection->nodeId, 41u);
    EXPECT_EQ(detection->text1, L"C:\\TEMP\\DROPPER.EXE");
    EXPECT_EQ(detection->text3, L"Trojan.Dropper");
}

TEST_F(AgentServiceRequestsTest, ARuleFiresOnTheMatchingCommandAndNotOnAnother) {
    request(json::parse(R"({"op": "on", "command": "UIProcessDetectedNodeXCmdMsgStruct", "action": 9, "send": [
        {"message": "RIDRemoveStartedMsgStruct"},
        {"message": "RIDRemovedMsgStruct", "fields": ["Q-0001", "2026-12-14T10:00:00Z", "C:\\TEMP", "DROPPER.EXE"]}]})"));
    ASSERT_EQ(agent.waitForReports("done").size(), 1u);

    // Neither of these two commands matches the rule: the first has the wrong action, the second
    // is the wrong command.
    ASSERT_TRUE(channel.sendProcessDetectedNode(41, 6, 0)) << "another action of the same command";
    ASSERT_TRUE(channel.sendProcessRid(L"Q-0001", 9, 0, 0)) << "the same action of another command";
    ASSERT_TRUE(channel.sendProcessDetectedNode(41, 9, 1));

    EXPECT_NE(tray.nextAs<vq::RIDRemoveStartedMsgStruct>(), nullptr) << "the first message after the registration";
    std::unique_ptr<vq::RIDRemovedMsgStruct> removed = tray.nextAs<vq::RIDRemovedMsgStruct>();
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->rid, L"Q-0001");

    // Four command reports: the three commands sent here and the UI status sent in SetUp.
    const std::vector<json> commands = agent.waitForReports("command", 4);
    ASSERT_EQ(commands.size(), 4u);
    const std::vector<json> fired = agent.waitForReports("rule");
    ASSERT_EQ(fired.size(), 1u) << "the three commands were taken in turn; only the last matched";
    EXPECT_EQ(fired[0]["action"], 9);
    EXPECT_EQ(fired[0]["messages"], 2);
}

TEST_F(AgentServiceRequestsTest, ABadRequestLineIsReportedAndSkippedAndTheServiceGoesOn) {
    // Each line is handed over with status 0 but gives one "error" report: a string rather than an
    // object, an unknown message class, an unexpected "channel" member, an empty send list and an
    // unknown op.
    const json badLines[] = {
        "a text, not an object",
        json::parse(R"({"op": "send", "message": "NoSuchMsgStruct"})"),
        json::parse(R"({"op": "send", "message": "AgentShutdownDetectedMsgStruct", "channel": 5})"),
        json::parse(R"({"op": "on", "command": "UIRebootXCmdMsgStruct", "send": []})"),
        json::parse(R"({"op": "fly"})"),
    };
    for (const json& line : badLines) {
        request(line);
    }
    EXPECT_EQ(agent.waitForReports("error", std::size(badLines)).size(), std::size(badLines));
    EXPECT_EQ(agent.state(), os::SERVICE_RUNNING);

    // A good request after the bad ones still reaches the tray.
    request({{"op", "send"}, {"message", "RebootRequiredMsgStruct"}});
    EXPECT_NE(tray.nextAs<vq::RebootRequiredMsgStruct>(), nullptr);
}

TEST_F(AgentServiceRequestsTest, TakesRequestsOnlyFromTheSystemAccount) {
    machine.letOtherAccountsEnter();
    const json grant = {{"op", "grant-access"}, {"access", 3}};
    // The run as the unprivileged account ends with status 1. Only the system account's run yields
    // a "done" report, and the service keeps running.
    const testsupport::ProgramRun refused = agent.request(grant, testsupport::NOBODY_UID);
    EXPECT_EQ(refused.status, 1) << "an ordinary user's request is refused: " << refused.errors;
    request(grant);
    const std::vector<json> done = agent.waitForReports("done");
    ASSERT_EQ(done.size(), 1u) << "only the system account's request was carried out";
    EXPECT_EQ(agent.state(), os::SERVICE_RUNNING);
}

TEST_F(AgentServiceRequestsTest, AStopRequestStopsTheService) {
    // The stop request goes through the same request pipe, and the service then reaches the
    // stopped state.
    request({{"op", "stop"}});
    EXPECT_TRUE(agent.waitForState(os::SERVICE_STOPPED));
}

}  // namespace
