// The watcher's commands as the tray side meets them: the watcher runs as a process of the machine,
// the client calls run as an ordinary user unless a test says otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Kernel/AgentChannelNames.h"
#include "ProductRegistry.h"
#include "WatcherFixture.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/AgentProcess.h"

namespace watchertest {
namespace {

using testsupport::TestMachine;

// Each test gets a fresh machine with the log folder made and a debug watcher already serving
// TEST_PIPE.
class WatcherRequests : public ::testing::Test {
protected:
    void SetUp() override {
        // The data folder is set before the watcher starts; the event log tests read their files
        // from LOG_FOLDER_HOST below it.
        makeLogFolder(machine);
        watcher = std::make_unique<DebugWatcher>(machine, machine.hostPath("watcher.out"));
    }

    Reply call(const Request& request) { return callWatcher(machine, TEST_PIPE, request); }
    // Passing std::nullopt makes the call without the ordinary user, for requests only the system
    // caller may make, such as deleting every log.
    Reply callAsSystem(const Request& request) { return callWatcher(machine, TEST_PIPE, request, std::nullopt); }

    // Reads UIEvent_<name>.log in the data folder's log folder; a file that is missing reads as
    // empty.
    std::string logFile(const std::string& name) {
        return fileContent(machine.hostPath(std::string(LOG_FOLDER_HOST) + "/UIEvent_" + name + ".log"));
    }

    // machine is declared before watcher, so watcher is destroyed first, while the ChildProcess it
    // refers to still lives in machine.
    TestMachine machine;
    std::unique_ptr<DebugWatcher> watcher;
};

TEST_F(WatcherRequests, GatesAnswerWithTheirCodesAndEchoTheHeader) {
    struct Case {
        const char* what;
        Request request;
        std::uint32_t result;
    };
    // The third Request field overrides the payload count the header carries, as the 4097 and -1
    // cases show. A 2012-byte payload is the largest accepted, and 2013 gets result 1, like an
    // out-of-range count. The token -2 is still accepted, unlike STALE. A stale token on an
    // unknown command gives 31 rather than 1, so the token is checked before the command.
    const Case cases[] = {
        {"command 1", {1, {}, {}, 0}, 50},
        {"largest payload", {1, Bytes(2012, 0xAB), {}, 0}, 50},
        {"payload one byte past what the watcher reads", {1, Bytes(2013, 0xAB), {}, 0}, 1},
        {"payload count above 4096", {1, {}, 4097, 0}, 1},
        {"negative payload count", {1, {}, -1, 0}, 1},
        {"unknown command", {7, {}, {}, 0}, 1},
        {"unknown command with a stale token", {7, {}, {}, STALE}, 31},
        {"stale token", {1, {}, {}, STALE}, 31},
        {"token of the window before", {1, {}, {}, -2}, 50},
    };
    // Every reply, accepted or refused, must echo the request's header.
    for (const Case& c : cases) {
        const Reply reply = call(c.request);
        EXPECT_EQ(reply.result, c.result) << c.what;
        EXPECT_TRUE(reply.echoed) << c.what;
    }
}

TEST_F(WatcherRequests, RegistryWritesOnlyTheUiSettings) {
    EXPECT_EQ(call({2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, dword(1), 0)}).result, 0u);
    EXPECT_EQ(readUiDword(L"AutoSubmissions"), 1u);
    // The lower-case "ui" subkey is accepted, so the subkey match ignores case.
    EXPECT_EQ(call({2, registryPayload(HKLM, L"ui", L"LanguageLocale", REG_SZ_TYPE, utf16(L"DE_DE"), 0)}).result, 0u);

    struct Case {
        const char* what;
        Request request;
        std::uint32_t result;
    };
    // Each refusal gives 31, and the value must stay at 1, which is checked after the loop. A
    // stale token refuses even an otherwise allowed write, and a path with ".." is refused even
    // though it would resolve to the product key.
    const Case refused[] = {
        {"stale token", {2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, dword(7), 0), {}, STALE}, 31},
        {"the product key itself",
         {2, registryPayload(HKLM, L"", L"AppDataDirectory", REG_SZ_TYPE, utf16(L"C:\\x"), 0)}, 31},
        {"another value", {2, registryPayload(HKLM, L"Ui", L"ImagePath", REG_DWORD_TYPE, dword(7), 0)}, 31},
        {"another type", {2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_SZ_TYPE, utf16(L"7"), 0)}, 31},
        {"a short number", {2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, Bytes(2, 7), 0)}, 31},
        {"another root", {2, registryPayload(HKCU, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, dword(7), 0)}, 31},
        {"another subkey", {2, registryPayload(HKLM, L"Ui\\..", L"AutoSubmissions", REG_DWORD_TYPE, dword(7), 0)}, 31},
    };
    for (const Case& c : refused) EXPECT_EQ(call(c.request).result, c.result) << c.what;
    EXPECT_EQ(readUiDword(L"AutoSubmissions"), 1u) << "a refused request changed the value";

    // Overwriting the two low bytes of the little-endian D field turns 4 into 0x1011; this
    // oversize length is caught by the gate, which answers 1 rather than the registry refusal 31.
    Request tooLong{2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, dword(7), 0)};
    tooLong.payload[16] = 0x11;  // D = 0x1011: past the received bytes and above 4096
    tooLong.payload[17] = 0x10;
    EXPECT_EQ(call(tooLong).result, 1u);

    // The final argument 1 asks for a delete with no data; afterwards the value reads as absent.
    EXPECT_EQ(call({2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, {}, 1)}).result, 0u);
    EXPECT_EQ(readUiDword(L"AutoSubmissions"), 0xDEADu);
    EXPECT_EQ(call({2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, {}, 1)}).result, 0u)
        << "deleting a missing value is done";
}

TEST_F(WatcherRequests, PayloadsWrittenByHandFromTheTablesAreCarriedOut) {
    // Command 2: HKLM, "Ui", "AutoSubmissions", REG_DWORD, D = 4, set; then the data 1.
    const Bytes setNumber = bytesOfHex(
        "02000080 04000000 1e000000 04000000 04000000 00000000 5500 6900"
        "4100 7500 7400 6f00 5300 7500 6200 6d00 6900 7300 7300 6900 6f00 6e00 7300 01000000");
    // The bytes are laid out by hand, apart from registryPayload, so the helper cannot hide a
    // change in how the watcher parses payloads.
    EXPECT_EQ(call({2, setNumber}).result, 0u);
    EXPECT_EQ(readUiDword(L"AutoSubmissions"), 1u);
    // Command 5: mode 0, N = 3, L = 12, M = 12, "line 1", "nobody".
    const Bytes appendLine = bytesOfHex(
        "00000000 03000000 0c000000 0c000000 6c00 6900 6e00 6500 2000 3100 6e00 6f00 6200 6f00 6400 7900");
    EXPECT_EQ(call({5, appendLine}).result, 0u);
    EXPECT_EQ(logFile("nobody"), utf16Lines({L"line 1"}));
    // Command 6: mode 0, N = 3, L = 4, M = 12, the line "xx" (skipped over), "nobody".
    const Bytes deleteLog =
        bytesOfHex("00000000 03000000 04000000 0c000000 7800 7800 6e00 6f00 6200 6f00 6400 7900");
    // Deleting the log empties it as read through logFile, just after the appended line was read
    // back.
    EXPECT_EQ(call({6, deleteLog}).result, 0u);
    EXPECT_EQ(logFile("nobody"), "");
}

TEST(WatcherIdentity, SettingsGoUnderTheProductKeyOfTheInstalledIdentity) {
    TestMachine machine;
    // The identity is written before the watcher starts; the expected key is SOFTWARE followed by
    // the company, product and application names in that order, one subkey each.
    setProductIdentity(L"Acme", L"Acme Guard", L"Guard");
    DebugWatcher watcher(machine, machine.hostPath("watcher.out"));
    const Request request{2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, dword(1), 0)};
    EXPECT_EQ(callWatcher(machine, TEST_PIPE, request).result, 0u);
    EXPECT_EQ(readUiDword(L"AutoSubmissions", L"SOFTWARE\\Acme\\Acme Guard\\Guard"), 1u);
    EXPECT_EQ(readUiDword(L"AutoSubmissions"), 0xDEADu) << "not under the default product key";
}

// Registers only a record named like the agent, of the kernel driver type and with no display
// name; the watcher is later asked to start it.
void installAgentEntry() {
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle agent(os::CreateServiceW(manager.get(), L"KWZTPNAgent", nullptr, os::SERVICE_ALL_ACCESS,
                                                     os::SERVICE_KERNEL_DRIVER, os::SERVICE_DEMAND_START,
                                                     os::SERVICE_ERROR_NORMAL, L"C:\\Windows\\agent.sys", nullptr,
                                                     nullptr, nullptr, nullptr, nullptr));
    // An ASSERT in a void helper only leaves the helper; the test goes on and its later
    // expectations fail instead.
    ASSERT_TRUE(agent);
}

TEST_F(WatcherRequests, AgentStateBeforeAndAfterInstallAndStartOfTheAgentOnly) {
    Reply reply = call({4});
    // With no agent record the state query gives result 55 and out value 1; after the record is
    // deleted, result 55 is expected again.
    EXPECT_EQ(reply.result, 55u);
    EXPECT_EQ(reply.outValue, 1u);
    EXPECT_EQ(call({0, utf16(L"KWZTPNAgent")}).result, 31u) << "no agent to start";

    installAgentEntry();
    reply = call({4});
    EXPECT_EQ(reply.result, 0u);
    EXPECT_EQ(reply.outValue, static_cast<std::uint32_t>(os::SERVICE_STOPPED));

    // A name other than the agent's is refused, while the lower-case agent name is accepted, so
    // the name match ignores case.
    EXPECT_EQ(call({0, utf16(L"oslayerd")}).result, 31u);
    EXPECT_EQ(call({0, utf16(L"kwztpnagent")}).result, 0u);
    reply = call({4});
    EXPECT_EQ(reply.result, 0u);
    EXPECT_EQ(reply.outValue, static_cast<std::uint32_t>(os::SERVICE_RUNNING));
    // A start request for an agent that is already running still answers 0.
    EXPECT_EQ(call({0, utf16(L"KWZTPNAgent")}).result, 0u) << "already running counts as started";

    // The watcher holds no handle of the agent between requests, so an uninstall completes at once.
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    {
        os::UniqueServiceHandle agent(os::OpenServiceW(manager.get(), L"KWZTPNAgent", os::SERVICE_ALL_ACCESS));
        os::SERVICE_STATUS status{};
        // The stop must succeed and the record be deleted; the next open returning null shows the
        // record is already gone, with no handle held by the watcher keeping it.
        ASSERT_TRUE(os::ControlService(agent.get(), os::SERVICE_CONTROL_STOP, &status));
        ASSERT_TRUE(os::DeleteService(agent.get()));
    }
    EXPECT_EQ(os::OpenServiceW(manager.get(), L"KWZTPNAgent", os::SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(call({4}).result, 55u);
}

TEST_F(WatcherRequests, RegistrationReachesTheAgentAsTheWatcherProcess) {
    // With no agent process, registration answers 21 instead of 0.
    EXPECT_EQ(call({3}).result, 21u) << "no agent to deliver to";
    testsupport::AgentProcess agent(AGENT_PROGRAM);
    EXPECT_EQ(call({3}).result, 0u);
    const auto command = agent.nextEvent("command");
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["name"], "UIProcessProcessXCmdMsgStruct");
    // The agent must see sender 0xFFFD, and the watcher's own pid and program name must both
    // appear somewhere in the dumped command.
    EXPECT_EQ((*command)["sender"].get<int>(), 0xFFFD);
    const std::string dump = command->dump();
    EXPECT_NE(dump.find(std::to_string(watcher->pid())), std::string::npos) << dump;
    EXPECT_NE(dump.find("KWZTPNWatcher"), std::string::npos) << dump;
}

TEST_F(WatcherRequests, EventLogKeepsItsLimitInTheFileLayout) {
    const wchar_t* lines[] = {L"1,a,b,c", L"2,a,b,c", L"3,a,b,c", L"4,a,b,c", L"5,a,b,c", L"6,a,b,c", L"7,a,b,c"};
    // With limit 3, six lines are kept as they come; the seventh trims the file to its last three,
    // so a log holds up to twice its limit before a trim.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(call({5, eventLogPayload(0, 3, lines[i], L"nobody")}).result, 0u);
    EXPECT_EQ(logFile("nobody"), utf16Lines({lines[0], lines[1], lines[2], lines[3], lines[4], lines[5]}));
    EXPECT_EQ(call({5, eventLogPayload(0, 3, lines[6], L"nobody")}).result, 0u);
    EXPECT_EQ(logFile("nobody"), utf16Lines({lines[4], lines[5], lines[6]}));

    // A larger limit than the log was made with trims nothing: the line is appended, not lost.
    EXPECT_EQ(call({5, eventLogPayload(0, 100, L"8,a,b,c", L"nobody")}).result, 0u);
    EXPECT_EQ(call({5, eventLogPayload(0, 100, L"9,a,b,c", L"nobody")}).result, 0u);
    EXPECT_EQ(call({5, eventLogPayload(0, 100, L"10,a,b,c", L"nobody")}).result, 0u);
    EXPECT_EQ(call({5, eventLogPayload(0, 100, L"11,a,b,c", L"nobody")}).result, 0u);
    // With limit 100, seven lines stay well under the trim point of 200, so all seven remain.
    EXPECT_EQ(logFile("nobody"), utf16Lines({lines[4], lines[5], lines[6], L"8,a,b,c", L"9,a,b,c", L"10,a,b,c",
                                             L"11,a,b,c"}));

    // Command 6 removes the file, which then reads as empty because fileContent cannot open it.
    EXPECT_EQ(call({6, eventLogPayload(0, 3, L"", L"nobody")}).result, 0u);
    EXPECT_EQ(logFile("nobody"), "");
    // A line appended after the delete starts a new file holding only that line.
    EXPECT_EQ(call({5, eventLogPayload(0, 3, lines[0], L"nobody")}).result, 0u);
    EXPECT_EQ(logFile("nobody"), utf16Lines({lines[0]})) << "a deleted log starts afresh";
}

TEST_F(WatcherRequests, EventLogRequestsOutsideTheCallersOwnLogAreRefused) {
    // As the system caller, writing alice's log is allowed; this sets up a log the ordinary user
    // must then be refused.
    EXPECT_EQ(callAsSystem({5, eventLogPayload(0, 3, L"x,y,z,w", L"alice")}).result, 0u);
    struct Case {
        const char* what;
        Request request;
        std::uint32_t result;
    };
    const Case refused[] = {
        {"another user's log", {5, eventLogPayload(0, 3, L"forged", L"alice")}, 31},
        {"deleting another user's log", {6, eventLogPayload(0, 3, L"", L"alice")}, 31},
        {"deleting every log", {6, eventLogPayload(0, 3, L"", L"")}, 31},
        {"a name leaving the folder", {5, eventLogPayload(0, 3, L"x", L"..\\..\\nobody")}, 31},
        {"a wildcard name", {5, eventLogPayload(0, 3, L"x", L"nob*")}, 31},
        {"mode 1", {5, eventLogPayload(1, 3, L"x", L"nobody")}, 31},
        {"negative limit", {5, eventLogPayload(0, -1, L"x", L"nobody")}, 31},
        {"limit whose double overflows", {5, eventLogPayload(0, 0x40000000, L"x", L"nobody")}, 31},
        {"stale token", {5, eventLogPayload(0, 3, L"x", L"nobody"), {}, STALE}, 31},
    };
    // Each refusal gives 31 and must leave the files as they were: alice's log keeps its one line,
    // and nobody's log is never made.
    for (const Case& c : refused) EXPECT_EQ(call(c.request).result, c.result) << c.what;
    EXPECT_EQ(logFile("alice"), utf16Lines({L"x,y,z,w"}));
    EXPECT_EQ(logFile("nobody"), "");

    // Byte 9 is the second byte of the little-endian L field at offset 8, so setting it to 0x20
    // turns L from 2 into 0x2002, past the received bytes, and the gate answers 1.
    Request lineCountTooLarge{5, eventLogPayload(0, 3, L"x", L"nobody")};
    lineCountTooLarge.payload[9] = 0x20;  // L = 0x2002
    EXPECT_EQ(call(lineCountTooLarge).result, 1u);

    // Doubled, 0x3FFFFFFF is 0x7FFFFFFE, which still fits a signed 32-bit value, so it is
    // accepted; 0x40000000 doubles to 0x80000000 and was refused above.
    EXPECT_EQ(call({5, eventLogPayload(0, 0x3FFFFFFF, L"mine", L"nobody")}).result, 0u);
    // Only the system caller's delete with an empty name removes every user's log, after which
    // both files read as empty.
    EXPECT_EQ(callAsSystem({6, eventLogPayload(0, 3, L"", L"")}).result, 0u) << "an administrator deletes every log";
    EXPECT_EQ(logFile("alice"), "");
    EXPECT_EQ(logFile("nobody"), "");
}

}  // namespace
}  // namespace watchertest
