// The external command channel, against a device served by the test (DeviceCapture) and, for
// senders in several processes at once, against the agent stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChannelTestSupport.h"
#include "Kernel/AgentChannelNames.h"
#include "Kernel/ExternCmdChannel.h"
#include "Kernel/UICommands.h"
#include "os/Errors.h"
#include "os/Sync.h"
#include "os/System.h"
#include "support/AgentProcess.h"
#include "utility/LogCapture.h"
#include "utility/LogLevels.h"
#include "utility/Sha1.h"
#include "utility/StringCipher.h"

namespace vq {

// Gives the tests the handle of a channel's send mutex, read through
// ExternCmdChannel::sendMutex(), so a test can take that mutex from a thread of its own and end
// the thread while still holding it.
class ExternCmdChannelProbe {
public:
    static os::HANDLE sendMutex(ExternCmdChannel& channel) { return channel.sendMutex(); }
};

}  // namespace vq

namespace kerneltest {
namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TestMachine;
using vq::ExternCmdChannel;

// An even count of whole seconds, in milliseconds. The challenge tests add 0, 1999 and 2000 ms to
// it to probe the two-second step of the challenge, and 1262304000 is the second the stored
// authenticator was made for.
constexpr std::int64_t EVEN_SECOND_MS = 1262304000LL * 1000;
// Twenty commands per child keep every index inside the uint8_t that SendFromProcess casts it to.
// The agent test then expects 3 × 20 = 60 distinct rids.
constexpr int COMMANDS_PER_PROCESS = 20;

// A record's six-byte head as three 16-bit words: kind, a zero word, and the body length. The
// tests expect kind 1 for the challenge record and kind 2 for the command record.
Bytes recordHead(std::uint16_t kind, std::size_t length) {
    return ByteWriter().u16(kind).u16(0).u16(length).bytes();
}

// Both helpers split a captured record at its six-byte head. The min clamps the split, so a record
// shorter than six bytes gives a short head and an empty body instead of reading past the end.
Bytes headOf(const Bytes& record) { return Bytes(record.begin(), record.begin() + std::min<std::size_t>(6, record.size())); }
Bytes bodyOf(const Bytes& record) { return Bytes(record.begin() + std::min<std::size_t>(6, record.size()), record.end()); }

// Arguments: the client id, then the number of commands to send.
KWZ_CHILD_MAIN(SendFromProcess) {
    // Runs in each child of the three-sender test. The index i is both the second byte of the
    // command and the suffix of its rid, so the agent side can check that the two belong together.
    ExternCmdChannel channel;
    channel.initialize();
    const auto clientId = static_cast<std::uint16_t>(std::stoul(arguments.at(0)));
    channel.setClientId(clientId);
    for (int i = 0; i < std::stoi(arguments.at(1)); ++i)
        if (!channel.sendProcessRid(L"rid-" + std::to_wstring(clientId) + L"-" + std::to_wstring(i), 2,
                                    static_cast<std::uint8_t>(i), 0))
            return 1;
    // A send the channel refuses ends the child with 1 at once. The parent checks for 0 through
    // the child's wait result.
    return 0;
}

// The SEVERE lines among what was logged.
std::vector<std::wstring> severeLines(const vq::LogCapture& log) {
    std::vector<std::wstring> lines;
    // Keeps a record when its level word, masked with LOG_HIGHEST_LEVEL_BIT, equals LOG_SEVERE.
    // The tests compare the whole list, so any extra severe line fails them.
    for (const vq::CapturedRecord& record : log.records())
        if ((record.levelWord & vq::LOG_HIGHEST_LEVEL_BIT) == vq::LOG_SEVERE) lines.push_back(record.message);
    return lines;
}

class ChannelTest : public ::testing::Test {
protected:
    // Every test sets the shared prefix to TEST_PREFIX first, because the stored authenticator was
    // made with it. The destructor drops any wall-clock override so the tests after it see the
    // real clock.
    ChannelTest() { setSharedPrefix(TEST_PREFIX); }
    ~ChannelTest() override { os::setWallClockSource(nullptr); }

    // The turn event as another sender sees it.
    os::UniqueKernelHandle turnEvent() {
        // Opens the named turn event, or creates it signalled if no sender has made it yet. With
        // FALSE as the second argument the event resets itself, so a zero-timeout wait that
        // succeeds takes the turn away from the channel, and the turn tests rely on this.
        return os::UniqueKernelHandle(
            os::CreateEventW(nullptr, os::FALSE, os::TRUE, vq::turnEventName(L"KWZ").c_str()));
    }

    // Starts the child processes of the three-sender test.
    TestMachine machine;
};

TEST_F(ChannelTest, ACommandGoesOutAsAChallengeAndOneCommandRecord) {
    // 1500 ms past the even second still falls in the same two-second step, so the challenge must
    // equal the stored authenticator.
    os::setWallClockSource([] { return EVEN_SECOND_MS + 1500; });
    DeviceCapture device;
    ExternCmdChannel channel;
    ASSERT_TRUE(channel.initialize());
    channel.setClientId(0x0203);
    ASSERT_TRUE(channel.sendCancelUpdate());
    auto records = device.nextWriter();
    ASSERT_TRUE(records);
    // Each send delivers two records. The first holds the 16-byte challenge. The second is a
    // kind-2 record whose 6-byte body is the command header alone: 30001, then the client id
    // 0x0203, then 0x415 for cancel update.
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(headOf((*records)[0]), recordHead(1, 16));
    EXPECT_EQ(bodyOf((*records)[0]), TEST_AUTHENTICATOR_1262304000);
    EXPECT_EQ((*records)[1], ByteWriter().u16(2).u16(0).u16(6).header(30001, 0x0203, 0x415).bytes());
}

TEST_F(ChannelTest, AnEvenSecondAndTheOddOneAfterItGiveTheSameChallenge) {
    DeviceCapture device;
    ExternCmdChannel channel;
    channel.initialize();
    std::vector<Bytes> challenges;
    // Each send opens a fresh connection, so every nextWriter call returns that send's own
    // records. The send at +1999 ms must share the challenge of the even second, and the one at
    // +2000 ms must not.
    for (std::int64_t ms : {EVEN_SECOND_MS, EVEN_SECOND_MS + 1999, EVEN_SECOND_MS + 2000}) {
        os::setWallClockSource([ms] { return ms; });
        ASSERT_TRUE(channel.sendReboot());
        auto records = device.nextWriter();
        ASSERT_TRUE(records);
        challenges.push_back(bodyOf(records->at(0)));
    }
    EXPECT_EQ(challenges[0], TEST_AUTHENTICATOR_1262304000);
    EXPECT_EQ(challenges[1], challenges[0]);
    EXPECT_NE(challenges[2], challenges[0]);
}

TEST_F(ChannelTest, TheLargestCommandFillsOneRecordAndALargerOneIsRefused) {
    vq::LogCapture log;
    DeviceCapture device;
    ExternCmdChannel channel;
    channel.initialize();
    // Header 6, three text counts 12: a folder of 32756 characters makes 65530 bytes.
    ASSERT_TRUE(channel.sendSubmitCustomerFolder(std::wstring(32756, L'f'), L"", L""));
    auto records = device.nextWriter();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    // The record is the 6 head bytes plus a 65530-byte body, 65536 in all. The body is 6 header
    // bytes + 12 count bytes + 32756 × 2 = 65512 text bytes.
    EXPECT_EQ((*records)[1].size(), 65536u);
    EXPECT_EQ(headOf((*records)[1]), recordHead(2, 65530));

    // One more character adds two bytes: a 65532-byte body and a 65538-byte record, one more than
    // the test lets through. The 300 ms wait only checks that no writer appeared.
    EXPECT_FALSE(channel.sendSubmitCustomerFolder(std::wstring(32756, L'f'), L"x", L""));
    EXPECT_FALSE(device.nextWriter(std::chrono::milliseconds(300))) << "a refused command reached the device";
    // Exactly one severe line is expected, naming the size as the reason.
    EXPECT_EQ(severeLines(log), std::vector<std::wstring>{L"SendExternCmd failed: event too large"});
}

TEST_F(ChannelTest, WithoutTheDeviceASendTriesThreeTimesAndFailsHandingTheTurnOn) {
    vq::LogCapture log;
    // The turn event is created here, signalled, so the send below holds the turn from its start.
    os::UniqueKernelHandle turn = turnEvent();
    ExternCmdChannel channel;
    channel.initialize();
    const auto start = Clock::now();
    EXPECT_FALSE(channel.sendReboot());
    // The elapsed time must be at least 2 × 212 ms, the two pauses between three failed opens.
    // Only a lower bound is checked.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2 * 212)) << "two pauses between three tries";
    EXPECT_EQ(severeLines(log), std::vector<std::wstring>{L"SendExternCmd failed: cannot open channel"});
    // This send had the turn, so it hands it on although it failed.
    EXPECT_EQ(os::WaitForSingleObject(turn.get(), 0), os::WAIT_OBJECT_0);
}

TEST_F(ChannelTest, ASenderGoesOnWhenTheTurnDoesNotCome) {
    DeviceCapture device;
    os::UniqueKernelHandle turn = turnEvent();
    // The test's own wait takes the turn, so the channel must wait for it in vain and then send
    // anyway.
    ASSERT_EQ(os::WaitForSingleObject(turn.get(), 0), os::WAIT_OBJECT_0);  // another sender holds the turn
    ExternCmdChannel channel;
    channel.initialize();
    const auto start = Clock::now();
    EXPECT_TRUE(channel.sendReboot());
    // With the default timeouts, at least 200 ms pass before the channel gives up on the turn.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_TRUE(device.nextWriter());
    // After a wait for the turn that timed out, the event must still be unsignalled.
    EXPECT_EQ(os::WaitForSingleObject(turn.get(), 0), os::WAIT_TIMEOUT) << "a sender without the turn handed it on";
}

TEST_F(ChannelTest, TheTurnComesBackAfterSevenMissedWaits) {
    DeviceCapture device;
    os::UniqueKernelHandle turn = turnEvent();
    vq::ExternCmdTimeouts quick;
    // A 10 ms turn wait keeps the fourteen sends below, twelve of which miss the turn, quick.
    quick.turnWaitMs = 10;
    ExternCmdChannel channel(quick);
    channel.initialize();
    // The misses are counted per process: a send that has the turn hands it on and starts the count
    // afresh, whatever the tests before this one left.
    ASSERT_TRUE(channel.sendReboot());
    ASSERT_TRUE(device.nextWriter());
    // The test takes the turn here, so from now on each send by the channel misses it.
    ASSERT_EQ(os::WaitForSingleObject(turn.get(), 0), os::WAIT_OBJECT_0);  // the turn is lost
    // Two rounds show that restoring the turn also restarts the count. Misses 1 to 6 leave the
    // event unsignalled and the seventh signals it. The test's wait at the end of each round takes
    // the turn away again, so the second round starts from no turn.
    for (int round = 0; round < 2; ++round) {
        for (int miss = 1; miss < 7; ++miss) {
            ASSERT_TRUE(channel.sendReboot());
            ASSERT_TRUE(device.nextWriter());
            EXPECT_EQ(os::WaitForSingleObject(turn.get(), 0), os::WAIT_TIMEOUT) << "after miss " << miss;
        }
        ASSERT_TRUE(channel.sendReboot());
        ASSERT_TRUE(device.nextWriter());
        EXPECT_EQ(os::WaitForSingleObject(turn.get(), 0), os::WAIT_OBJECT_0) << "the seventh miss restores the turn";
    }
}

// A thread that ended in the middle of a send left the mutex abandoned: the next sender owns it
// all the same, sends, and lets it go for the senders of the other threads.
TEST_F(ChannelTest, AMutexLeftByASenderThatEndedGoesToTheNextSenderAndOnToTheOthers) {
    DeviceCapture device;
    vq::ExternCmdTimeouts quick;
    // A 500 ms bound on the mutex wait keeps the test short.
    quick.mutexWaitMs = 500;
    ExternCmdChannel channel(quick);
    channel.initialize();
    // The capture starts after initialize, so only lines logged by the sends count.
    vq::LogCapture log;
    // This thread owns the send mutex and ends without releasing it, which leaves the mutex
    // abandoned for the next waiter.
    std::thread([&] {
        ASSERT_EQ(os::WaitForSingleObject(vq::ExternCmdChannelProbe::sendMutex(channel), 0), os::WAIT_OBJECT_0);
    }).join();
    EXPECT_TRUE(channel.sendReboot()) << "the sender after the one that ended";
    EXPECT_TRUE(device.nextWriter());
    bool sent = false;
    // A send from a further thread succeeds only if the previous send released the mutex it took
    // over.
    std::thread([&] { sent = channel.sendReboot(); }).join();
    EXPECT_TRUE(sent) << "a sender of another thread";
    EXPECT_TRUE(device.nextWriter());
    // Taking over the abandoned mutex must log no severe line.
    EXPECT_EQ(severeLines(log), std::vector<std::wstring>{});
}

TEST_F(ChannelTest, InitializeTwiceKeepsTheFirstAndSendingBeforeItFails) {
    ExternCmdChannel channel;
    // Before initialize, both sending and closing fail.
    EXPECT_FALSE(channel.sendReboot());
    EXPECT_FALSE(channel.close());
    ASSERT_TRUE(channel.initialize());
    EXPECT_EQ(channel.getDevicePath(), L"\\\\.\\KWZTPN_Ack");
    EXPECT_EQ(channel.getEventName(), L"Global\\KWZ{53036606-6F17-41a9-80DD-AB930D6BA4DD}");
    // A second initialize returns false and leaves the device path of the first unchanged.
    EXPECT_FALSE(channel.initialize());
    EXPECT_EQ(channel.getDevicePath(), L"\\\\.\\KWZTPN_Ack");
    EXPECT_TRUE(channel.close());
    // After close, the channel refuses to send again, as it did before initialize.
    EXPECT_FALSE(channel.sendReboot());
}

TEST_F(ChannelTest, EveryCommandOfThreeProcessesSendingAtOnceArrivesWhole) {
    testsupport::AgentProcess agent(AGENT_PROGRAM);
    std::vector<testsupport::ChildProcess*> senders;
    for (const char* clientId : {"11", "12", "13"})
        senders.push_back(&machine.startChild("SendFromProcess", {clientId, std::to_string(COMMANDS_PER_PROCESS)}));
    for (auto* sender : senders) EXPECT_EQ(sender->wait(TestMachine::PROCESS_TIMEOUT), 0);

    std::set<std::string> received;
    // For each command, the rid's text before its last '-' must name the sender the agent saw, and
    // the number after it must equal field 1, the index byte. For example, "rid-12-7" from sender
    // 12 carries 7 in field 1.
    for (int i = 0; i < 3 * COMMANDS_PER_PROCESS; ++i) {
        std::optional<nlohmann::json> command = agent.nextEvent("command");
        ASSERT_TRUE(command) << "only " << i << " commands arrived";
        ASSERT_EQ((*command)["name"], "UIProcessRidXCmdMsgStruct");
        const auto& fields = (*command)["fields"];
        const std::string rid = fields[2].get<std::string>();
        const std::string sender = std::to_string((*command)["sender"].get<int>());
        EXPECT_EQ(rid.substr(0, rid.rfind('-')), "rid-" + sender);
        EXPECT_EQ(fields[1].get<int>(), std::stoi(rid.substr(rid.rfind('-') + 1)));
        received.insert(rid);
    }
    // Sixty distinct rids show that no command was lost or delivered twice.
    EXPECT_EQ(received.size(), 3u * COMMANDS_PER_PROCESS);
    // After the stop request, no rejected or error event may be recorded.
    agent.request({{"op", "stop"}});
    for (const auto& kept : {"rejected", "error"}) EXPECT_FALSE(agent.nextEvent(kept)) << kept;
}

// Each send operation fills its command in wire order; the bytes are built by hand from the
// command's field table.
TEST_F(ChannelTest, SendOperationsFillTheirCommands) {
    DeviceCapture device;
    ExternCmdChannel channel;
    channel.initialize();
    constexpr std::uint16_t ID = 7;
    channel.setClientId(ID);
    // Each case pairs a send call with the command body expected after the record head. The header
    // carries ID 7 and the command's type word.
    struct Case {
        const char* name;
        std::function<bool()> send;
        Bytes expected;
    } cases[] = {
        {"request info", [&] { return channel.sendRequestInfo(3, 0); },
         ByteWriter().header(30002, ID, 0x402).u8(3).u16(0).bytes()},
        {"process trustee",
         [&] { return channel.sendProcessTrustee(L"name", L"C:\\A.EXE", L"five", 12, 1, 0, 1, 0, 1, 0); },
         ByteWriter().header(30003, ID, 0x403).u8(12).u8(1).u8(0).u8(1).text(L"C:\\A.EXE").text(L"five").u8(0)
             .text(L"name").u8(1).u16(0).bytes()},
        {"process rid", [&] { return channel.sendProcessRid(L"R-9", 2, 1, 0); },
         ByteWriter().header(30002, ID, 0x404).u8(2).u8(1).text(L"R-9").u16(0).bytes()},
        {"process process", [&] { return channel.sendProcessProcess(4321, 0, 14, L"C:\\UI.EXE", 0, 13, 0); },
         ByteWriter().header(30003, ID, 0x405).u8(14).u32(4321).u64(0).u8(0).text(L"C:\\UI.EXE").u8(13).u16(0).bytes()},
        {"detected node", [&] { return channel.sendProcessDetectedNode(0x1122334455667788ull, 9, 1); },
         ByteWriter().header(30001, ID, 0x406).u8(9).u64(0x1122334455667788ull).u8(1).bytes()},
        {"autoremove status", [&] { return channel.sendAutoremoveStatus(1, 0, 1); },
         ByteWriter().header(30001, ID, 0x409).u8(1).u8(0).u8(1).bytes()},
        {"status at exit", [&] { return channel.sendUIStatus(0, 0, L"bob", 77, L"123", L"de-DE"); },
         ByteWriter().header(30004, ID, 0x410).u8(0).u16(0).text(L"bob").u32(77).text(L"123").text(L"de-DE").bytes()},
        {"notification", [&] { return channel.sendProcessNotification(L"key-1", 2); },
         ByteWriter().header(30001, ID, 0x412).text(L"key-1").u32(2).bytes()},
        {"customer folder", [&] { return channel.sendSubmitCustomerFolder(L"C:\\LOG", L"two", L"three"); },
         ByteWriter().header(30002, ID, 0x413).text(L"C:\\LOG").text(L"two").text(L"three").bytes()},
        {"reboot", [&] { return channel.sendReboot(); }, ByteWriter().header(30001, ID, 0x401).bytes()},
        {"reboot later", [&] { return channel.sendRebootLater(); }, ByteWriter().header(30001, ID, 0x40C).bytes()},
        {"check for update", [&] { return channel.sendCheckForUpdate(); },
         ByteWriter().header(30001, ID, 0x40D).bytes()},
        {"download update", [&] { return channel.sendDownloadUpdate(); },
         ByteWriter().header(30001, ID, 0x40E).bytes()},
        {"cancel update", [&] { return channel.sendCancelUpdate(); }, ByteWriter().header(30001, ID, 0x415).bytes()},
    };
    // Each case must make exactly one connection carrying two records. Only the body of the
    // command record is compared; the challenge and the record head are skipped.
    for (const Case& c : cases) {
        ASSERT_TRUE(c.send()) << c.name;
        auto records = device.nextWriter();
        ASSERT_TRUE(records) << c.name;
        ASSERT_EQ(records->size(), 2u) << c.name;
        EXPECT_EQ(bodyOf((*records)[1]), c.expected) << c.name;
    }
}

TEST_F(ChannelTest, ShutdownCarriesTheTimeAsFileTimeAndTheEncodedPassword) {
    DeviceCapture device;
    // 250 ms past the even second, which is the fraction the file time below must carry.
    os::setWallClockSource([] { return EVEN_SECOND_MS + 250; });
    ExternCmdChannel channel;
    channel.initialize();
    // COMMAND_PROGRAM_CLIENT_ID goes out as 0xFFFE in the header's second word.
    channel.setClientId(ExternCmdChannel::COMMAND_PROGRAM_CLIENT_ID);
    ASSERT_TRUE(channel.sendShutdown(L"abc", false));
    auto records = device.nextWriter();
    ASSERT_TRUE(records);
    // 2010-01-01 00:00:00.250 UTC in 100-nanosecond units since 1601.
    const std::uint64_t fileTime = (1262304000ull + 11644473600ull) * 10000000ull + 2500000ull;
    // The password goes out encoded. encodePassword is checked on its own in the next test.
    const std::wstring encoded = ExternCmdChannel::encodePassword(L"abc", false);
    EXPECT_EQ(bodyOf((*records)[1]), ByteWriter().header(30001, 0xFFFE, 1).u64(fileTime).text(encoded).bytes());
}

TEST_F(ChannelTest, PasswordsAreEncodedAsTheCipherTextOfTheUpperCaseSha1) {
    const std::wstring digest = L"a9993e364706816aba3e25717850c26c9cd0d89d";  // sha1("abc")
    const std::wstring expected = vq::StringCipher().encrypt(L"A9993E364706816ABA3E25717850C26C9CD0D89D");
    // With true, the argument is taken as a digest already, and is only upper-cased and
    // enciphered. With false, "abc" is hashed first and must give the same text.
    EXPECT_EQ(ExternCmdChannel::encodePassword(digest, true), expected);
    EXPECT_EQ(ExternCmdChannel::encodePassword(L"abc", false), expected);
    // "ABC" hashes to another digest, so the password itself is not upper-cased before hashing.
    EXPECT_NE(ExternCmdChannel::encodePassword(L"ABC", false), expected);
}

TEST_F(ChannelTest, LogFeatureCommandFindsItsFeatureWhateverTheCase) {
    DeviceCapture device;
    os::setWallClockSource([] { return EVEN_SECOND_MS; });
    ExternCmdChannel channel;
    // Refused before initialize.
    EXPECT_FALSE(channel.sendLogFeatureInfo(L"malware", L"pw", L"x.log", false));
    channel.initialize();
    channel.setClientId(ExternCmdChannel::COMMAND_PROGRAM_CLIENT_ID);
    // All three spellings must give the same body: type 0x201, the clock's whole seconds as a u32,
    // the u16 value 1, the encoded password, and the empty log name.
    for (const wchar_t* name : {L"malware", L"Malware", L"MALWARE"}) {
        ASSERT_TRUE(channel.sendLogFeatureInfo(name, L"pw", L"", false));
        auto records = device.nextWriter();
        ASSERT_TRUE(records);
        EXPECT_EQ(bodyOf((*records)[1]), ByteWriter()
                                              .header(30002, 0xFFFE, 0x201)
                                              .u32(1262304000)
                                              .u16(1)
                                              .text(ExternCmdChannel::encodePassword(L"pw", false))
                                              .text(L"")
                                              .bytes());
    }
    // An unknown feature is refused, and no writer reaches the device.
    EXPECT_FALSE(channel.sendLogFeatureInfo(L"network", L"pw", L"x.log", false));
    EXPECT_FALSE(device.nextWriter(std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace kerneltest
