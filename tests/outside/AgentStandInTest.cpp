// The agent stand-in as a process in a test machine: the test plays the tray program (it serves a
// user-interface pipe and sends commands through the command channel) and scripts the stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/AgentMessages.h"
#include "Kernel/ExternCmdChannel.h"
#include "Kernel/ExternCmdRecord.h"
#include "Kernel/MessageFactory.h"
#include "Kernel/SharedSecret.h"
#include "Kernel/StatusFamilies.h"
#include "Kernel/UICommands.h"
#include "agent/ChallengeCheck.h"
#include "agent/CommandDecoder.h"
#include "os/CalendarTime.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/AgentProcess.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using nlohmann::json;
using testsupport::AgentProcess;
using testsupport::waitUntil;

constexpr const wchar_t* CHANNEL_NAME = L"1262304000123";
constexpr os::DWORD MESSAGE_BUFFER = 128 * 1024;
const std::string ACKNOWLEDGEMENT("O\0K\0", 4);

std::uint32_t secondsSince1970() {
    os::TimeB now{};
    os::ftime64(now);
    return static_cast<std::uint32_t>(now.time);
}

// A moment as the agent dates the items it keeps: "2026-12-14T08:12:32Z".
std::wstring utcDate(std::uint32_t seconds) {
    std::tm utc{};
    char text[32] = {};
    if (!os::gmtime64(seconds, utc)) return L"";
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return os::utf8ToWide(text);
}

// The 2-second window an authenticator is made for.
std::uint32_t windowOf(std::uint32_t seconds) { return seconds & ~std::uint32_t{1}; }

std::vector<std::uint8_t> packed(vq::Container& message) {
    const std::uint32_t length = message.pack();
    return std::vector<std::uint8_t>(message.getBuffer(), message.getBuffer() + length);
}

// The tray program's end of the user-interface channel, as the transport serves it.
class TrayChannel {
public:
    TrayChannel()
        : pipe_(os::CreateNamedPipeW((std::wstring(L"\\\\.\\pipe\\") + CHANNEL_NAME).c_str(),
                                     os::PIPE_ACCESS_DUPLEX | os::FILE_FLAG_FIRST_PIPE_INSTANCE, os::PIPE_TYPE_MESSAGE,
                                     1, 0, 0, 5000, nullptr)) {}

    // One message of the agent, with both acknowledgements exchanged.
    std::unique_ptr<vq::Container> receive() {
        if (!os::ConnectNamedPipe(pipe_.get(), nullptr) && os::GetLastError() != os::ERROR_PIPE_CONNECTED) return nullptr;
        std::vector<std::uint8_t> message(MESSAGE_BUFFER);
        os::DWORD count = 0;
        const bool read = os::ReadFile(pipe_.get(), message.data(), MESSAGE_BUFFER, &count, nullptr);
        os::DWORD written = 0;
        os::WriteFile(pipe_.get(), ACKNOWLEDGEMENT.data(), 4, &written, nullptr);
        char answer[4] = {};
        os::DWORD answered = 0;
        os::ReadFile(pipe_.get(), answer, sizeof answer, &answered, nullptr);
        os::DisconnectNamedPipe(pipe_.get());
        EXPECT_EQ(std::string(answer, answered), ACKNOWLEDGEMENT);
        if (!read) return nullptr;
        return vq::createMessage(message.data(), count);
    }

private:
    os::UniqueKernelHandle pipe_;
};

template <class Message>
Message* as(const std::unique_ptr<vq::Container>& message) {
    auto* typed = dynamic_cast<Message*>(message.get());
    EXPECT_NE(typed, nullptr) << (message ? os::wideToUtf8(message->toString()) : std::string("no message"));
    return typed;
}

class AgentStandInTest : public ::testing::Test {
protected:
    AgentStandInTest() { channel.initialize(); }

    // Sends the status command of a starting tray program and takes the registration; the stand-in's
    // report of the status command is kept in statusReport.
    vq::ClientRegistrationMsgStruct registerTray() {
        EXPECT_TRUE(channel.sendUIStatus(1, 2, L"alice", os::GetCurrentProcessId(), CHANNEL_NAME, L"en-US"));
        statusReport = agent.nextEvent("command");
        auto message = tray.receive();
        auto* registration = as<vq::ClientRegistrationMsgStruct>(message);
        if (registration == nullptr) return {};
        channel.setClientId(registration->clientId);
        return *registration;
    }

    os::UniqueKernelHandle openDevice() {
        const std::wstring device = os::utf8ToWide(agent.readyReport()["device"].get<std::string>());
        return os::UniqueKernelHandle(
            os::CreateFileW(device.c_str(), os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING, 0, nullptr));
    }

    static void writeRecordsTo(const os::UniqueKernelHandle& writer,
                               const std::vector<std::vector<std::uint8_t>>& records) {
        ASSERT_TRUE(writer);
        for (const auto& record : records) {
            os::DWORD written = 0;
            ASSERT_TRUE(os::WriteFile(writer.get(), record.data(), static_cast<os::DWORD>(record.size()), &written, nullptr));
        }
    }

    // One delivery: the device opened, the records written, the device closed.
    void writeRecords(const std::vector<std::vector<std::uint8_t>>& records) { writeRecordsTo(openDevice(), records); }

    static std::vector<std::uint8_t> cancelUpdateRecord() {
        vq::UICancelUpdateXCmdMsgStruct cancel;
        const std::vector<std::uint8_t> body = packed(cancel);
        return vq::ExternCmdRecord::frame(vq::ExternCmdRecord::COMMAND, body.data(), body.size());
    }

    testsupport::TestMachine machine;
    AgentProcess agent{AGENT_PROGRAM};
    TrayChannel tray;
    vq::ExternCmdChannel channel;
    std::optional<json> statusReport;
};

TEST_F(AgentStandInTest, RegistersTheTrayProgramThatNamesItsChannel) {
    vq::ClientRegistrationMsgStruct registration = registerTray();
    EXPECT_EQ(registration.clientId, 1);
    EXPECT_EQ(registration.accessLevel, 2);

    const std::optional<json>& status = statusReport;
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["name"], "UIStatusXCmdMsgStruct");
    EXPECT_EQ((*status)["sender"], 0);
    EXPECT_EQ((*status)["fields"],
              json::array({1, 2, "alice", os::GetCurrentProcessId(), os::wideToUtf8(CHANNEL_NAME), "en-US"}));
    std::optional<json> delivered = agent.nextEvent("delivered");
    ASSERT_TRUE(delivered);
    EXPECT_EQ((*delivered)["type"], vq::MessageType::ClientRegistration);
    EXPECT_EQ((*delivered)["ok"], true);

    // Later commands carry the client id the agent gave out.
    ASSERT_TRUE(channel.sendReboot());
    std::optional<json> reboot = agent.nextEvent("command");
    ASSERT_TRUE(reboot);
    EXPECT_EQ((*reboot)["sender"], 1);
    EXPECT_EQ((*reboot)["senderKnown"], true);
}

TEST_F(AgentStandInTest, DeliversScriptedMessagesToTheRegisteredTray) {
    registerTray();
    vq::NotificationMsgStruct notification;
    notification.key = L"update-7";
    notification.title = L"Title";
    notification.body = L"Body text";
    notification.durationSeconds = 12;
    agent.request({{"op", "send"}, {"hex", agent::toHex(packed(notification))}});
    auto message = tray.receive();
    auto* received = as<vq::NotificationMsgStruct>(message);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->key, L"update-7");
    EXPECT_EQ(received->body, L"Body text");
    EXPECT_EQ(received->durationSeconds, 12u);
}

TEST_F(AgentStandInTest, AnswersListRequestsWithTheListsAndTheirEnds) {
    registerTray();
    vq::TrusteeListItemAddedMsgStruct item;
    item.trusteeId = L"T1";
    item.path = L"C:\\TOOLS\\TOOL.EXE";
    agent.request({{"op", "add-list-item"}, {"list", 1}, {"hex", agent::toHex(packed(item))}});

    ASSERT_TRUE(channel.sendRequestInfo(1, 0));
    auto first = tray.receive();
    auto* trustee = as<vq::TrusteeListItemAddedMsgStruct>(first);
    ASSERT_NE(trustee, nullptr);
    EXPECT_EQ(trustee->path, L"C:\\TOOLS\\TOOL.EXE");
    EXPECT_NE(as<vq::TrusteeEndOfListMsgStruct>(tray.receive()), nullptr);

    ASSERT_TRUE(channel.sendRequestInfo(3, 0));
    EXPECT_NE(as<vq::RIDEndOfListMsgStruct>(tray.receive()), nullptr);
    EXPECT_NE(as<vq::TrusteeListItemAddedMsgStruct>(tray.receive()), nullptr);
    EXPECT_NE(as<vq::TrusteeEndOfListMsgStruct>(tray.receive()), nullptr);
    EXPECT_NE(as<vq::PIDEndOfListMsgStruct>(tray.receive()), nullptr);
    EXPECT_NE(as<vq::ConfigDataMsgStruct>(tray.receive()), nullptr);
}

// As the real agent does, a program the person adds to the allowed items is in the list the tray asks
// for next, with the person's name and the program's MD5 (which a deletion names again).
TEST_F(AgentStandInTest, KeepsAProgramAddedToTheAllowedItemsForTheListsNextSending) {
    registerTray();
    const std::wstring md5 = L"7b55f9da221c8707025c790c57548fb8";
    const std::uint32_t sentFrom = secondsSince1970();
    ASSERT_TRUE(channel.sendProcessTrustee(L"", L"C:\\Tools\\setup.exe", md5, 10, 1, 1, 0, 0, 0, 0));
    ASSERT_TRUE(agent.nextEvent("command"));
    const std::uint32_t takenBy = secondsSince1970();

    ASSERT_TRUE(channel.sendRequestInfo(1, 0));
    auto first = tray.receive();
    auto* added = as<vq::TrusteeListItemAddedMsgStruct>(first);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->trusteeId, L"T-0001");
    EXPECT_EQ(added->path, L"C:\\Tools\\setup.exe");
    EXPECT_EQ(added->text4, L"alice");
    EXPECT_EQ(added->text5, md5);
    EXPECT_EQ(std::vector<int>({added->flag1, added->flag2, added->flag3}), std::vector<int>({1, 1, 0}));
    // The date of the command, in the agent's form: one of the seconds it may have been taken in.
    std::vector<std::wstring> dates;
    for (std::uint32_t second = sentFrom; second <= takenBy; ++second) dates.push_back(utcDate(second));
    EXPECT_NE(std::find(dates.begin(), dates.end(), added->date), dates.end()) << os::wideToUtf8(added->date);
    EXPECT_NE(as<vq::TrusteeEndOfListMsgStruct>(tray.receive()), nullptr);
}

// A notification the agent sent ends when the tray answers it, or when its time-out passes without an
// answer (the person's toast then closes by itself): either way the rules on its key fire, once.
TEST_F(AgentStandInTest, ANotificationsRulesFireOnceWhenItIsAnsweredOrTimesOut) {
    registerTray();
    const struct {
        const wchar_t* key;
        std::uint32_t durationSeconds;
        bool answered;
    } cases[] = {{L"summary-answered", 600, true}, {L"summary-left", 1, false}};
    for (const auto& each : cases) {
        const std::string key = os::wideToUtf8(each.key);
        agent.request({{"op", "on"}, {"notification", key},
                       {"send", json::array({{{"message", "SoftwareUpdateAvailableStruct"}, {"fields", json::array({key})}}})}});
        vq::NotificationMsgStruct notification;
        notification.key = each.key;
        notification.durationSeconds = each.durationSeconds;
        agent.request({{"op", "send"}, {"hex", agent::toHex(packed(notification))}});
        ASSERT_NE(as<vq::NotificationMsgStruct>(tray.receive()), nullptr) << key;
        if (each.answered) {
            ASSERT_TRUE(channel.sendProcessNotification(each.key, 1));
        }

        auto message = tray.receive();
        auto* offer = as<vq::SoftwareUpdateAvailableStruct>(message);
        ASSERT_NE(offer, nullptr) << key;
        EXPECT_EQ(offer->text1, each.key);
        const std::optional<json> fired = agent.nextEvent("rule");
        ASSERT_TRUE(fired) << key;
        EXPECT_EQ(*fired, (json{{"event", "rule"}, {"notification", key},
                                {"ended", each.answered ? "answered" : "timed out"}, {"messages", 1}}));
    }
    // A late answer to the notification that timed out ends nothing more: the next thing the tray gets,
    // and the next rule that fires, are the reboot command's, which follows the answer.
    agent.request({{"op", "on"}, {"command", "UIRebootXCmdMsgStruct"},
                   {"send", json::array({{{"message", "RebootRequiredMsgStruct"}}})}});
    ASSERT_TRUE(channel.sendProcessNotification(L"summary-left", 1));
    ASSERT_TRUE(channel.sendReboot());
    EXPECT_NE(as<vq::RebootRequiredMsgStruct>(tray.receive()), nullptr);
    const std::optional<json> next = agent.nextEvent("rule");
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["command"], "UIRebootXCmdMsgStruct");
}

TEST_F(AgentStandInTest, StopsOnlyForTheRightShutdownPassword) {
    registerTray();
    agent.request({{"op", "set-shutdown-password"}, {"password", "Pässword"}});

    ASSERT_TRUE(channel.sendShutdown(L"wrong", false));
    auto refused = tray.receive();
    auto* refusal = as<vq::AgentStoppingMsgStruct>(refused);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->stopResult, 86u) << "the shutdown password is invalid";
    std::optional<json> wrong = agent.nextEvent("command");
    ASSERT_TRUE(wrong);
    EXPECT_EQ((*wrong)["passwordOk"], false);

    ASSERT_TRUE(channel.sendShutdown(L"Pässword", false));
    auto stopping = tray.receive();
    auto* stop = as<vq::AgentStoppingMsgStruct>(stopping);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->stopResult, 0u);
    EXPECT_EQ(agent.waitForExit(), 0);
}

TEST_F(AgentStandInTest, AcceptsTheTrayProgramsStoredDigestAsAlreadyHashed) {
    agent.request({{"op", "set-shutdown-password"}, {"password", "abc"}});
    // sha1("abc"), as the tray program keeps the shutdown authorisation.
    ASSERT_TRUE(channel.sendShutdown(L"a9993e364706816aba3e25717850c26c9cd0d89d", true));
    std::optional<json> command = agent.nextEvent("command");
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["passwordOk"], true);
    EXPECT_EQ(agent.waitForExit(), 0);
}

TEST_F(AgentStandInTest, RefusesDeliveriesWithoutAValidChallenge) {
    const auto command = cancelUpdateRecord();
    const std::uint8_t zeros[16] = {};
    const auto badChallenge = vq::ExternCmdRecord::frame(vq::ExternCmdRecord::CHALLENGE, zeros, sizeof zeros);

    writeRecords({badChallenge, command});
    std::optional<json> rejected = agent.nextEvent("rejected");
    ASSERT_TRUE(rejected);
    EXPECT_EQ((*rejected)["reason"], "challenge not valid");

    writeRecords({command});
    rejected = agent.nextEvent("rejected");
    ASSERT_TRUE(rejected);
    EXPECT_NE((*rejected)["reason"].get<std::string>().find("kind 2"), std::string::npos);

    // A proper send still gets through afterwards, and nothing was taken as a command before it.
    ASSERT_TRUE(channel.sendCancelUpdate());
    std::optional<json> accepted = agent.nextEvent("command");
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)["name"], "UICancelUpdateXCmdMsgStruct");
}

// A writer makes its challenge after it has opened the device, so the agent must judge it by the
// time it arrives: here the 2-second window turns between the open and the challenge.
TEST_F(AgentStandInTest, JudgesTheChallengeByTheTimeItArrives) {
    {
        const os::UniqueKernelHandle writer = openDevice();
        const std::uint32_t openedIn = windowOf(secondsSince1970());
        waitUntil([&] { return windowOf(secondsSince1970()) != openedIn; });
        const std::uint32_t sentAt = secondsSince1970();
        ASSERT_NE(windowOf(sentAt), openedIn) << "the clock did not move on";
        const agent::Authenticator authenticator = agent::authenticatorOf(vq::sharedCommandPrefix(), sentAt);
        const auto challenge =
            vq::ExternCmdRecord::frame(vq::ExternCmdRecord::CHALLENGE, authenticator.data(), authenticator.size());
        writeRecordsTo(writer, {challenge, cancelUpdateRecord()});
    }
    std::optional<json> accepted = agent.nextEvent("command");
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)["name"], "UICancelUpdateXCmdMsgStruct");
}

}  // namespace
