// The machine's daemon against clients that would exhaust it: frames announced and never sent,
// more connections than one account needs, frames that stall midway and frames that break the
// protocol. Every account of the machine may connect, so none of them may cost the daemon much or
// keep it from serving the others.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/DaemonClient.h"
#include "machine-core/DaemonConnection.h"
#include "oslayer/RegistryTestSupport.h"
#include "protocol/Protocol.h"
#include "support/ChildProcess.h"
#include "support/PipedProcess.h"
#include "support/TestMachine.h"
#include "support/TimeFactor.h"
#include "support/WaitUntil.h"

namespace {

using namespace registrytest;
using os::HKEY_LOCAL_MACHINE;
using os::detail::DaemonConnection;
using os::detail::UniqueFd;
using testsupport::PipedProcess;
using testsupport::TestMachine;
using Clock = std::chrono::steady_clock;

const std::wstring KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";
// A client of the daemon gets its answer however others behave. One kept waiting on the stalled
// connections, whose frames outlast the test, would wait far longer than this time, which is long
// against a read on a busy machine and scaled by the time factor.
const std::chrono::milliseconds ANSWER_TIME = testsupport::scaledDeadline(std::chrono::seconds(5));
constexpr int STALLED_CONNECTIONS = 64;
// What the stalled connections may cost the daemon together; announced in full, their frames would
// take 256 MiB. AddressSanitizer gives each of the connections' threads allocator caches and shadow
// memory of its own, which a sanitizer build counts on top; its limit still catches whole frames.
// gcc says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KWZ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KWZ_ADDRESS_SANITIZER)
constexpr long RESIDENT_GROWTH_LIMIT_KIB = 64 * 1024;
#else
constexpr long RESIDENT_GROWTH_LIMIT_KIB = 16 * 1024;
#endif
// What a stalled connection sends of its frame's body before it stalls.
constexpr std::size_t STALLED_BODY_BYTES = 1024;
constexpr std::chrono::milliseconds SHORT_FRAME_TIME_LIMIT{500};
// Longer than any test here runs.
const std::string BEYOND_THE_TEST_MS = "600000";

UniqueFd connectToTheDaemon(const std::string& machineFolder) {
    return os::protocol::connectUnixSocket(os::protocol::daemonSocketPath(machineFolder));
}

bool sendAll(int socket, const std::string& bytes) {
    return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Whether the daemon answers a Hello on the connection.
bool greets(DaemonConnection& connection) {
    os::protocol::MessageWriter hello(os::protocol::RequestKind::Hello);
    hello.u32(os::protocol::PROTOCOL_VERSION);
    os::protocol::MessageReader reply("");
    try {
        return connection.call(hello, reply) == os::ERROR_SUCCESS && reply.u32() == os::protocol::PROTOCOL_VERSION;
    } catch (const os::detail::DaemonUnavailable&) {
        return false;
    }
}

// A new connection that the daemon has greeted; none when it refused it.
std::unique_ptr<DaemonConnection> greetedConnection(const std::string& machineFolder) {
    try {
        return os::detail::openDaemonConnection(machineFolder);
    } catch (const os::detail::DaemonUnavailable&) {
        return nullptr;
    }
}

// Whether the daemon closed the connection within `timeout` (end of stream, or a reset when it left
// bytes unread).
bool hungUpWithin(int socket, std::chrono::milliseconds timeout) {
    pollfd watched = {socket, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char byte;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Bytes sent on the connection that the daemon has not read yet.
int unreadBytes(int socket) {
    int count = -1;
    return ::ioctl(socket, SIOCOUTQ, &count) == 0 ? count : -1;
}

long residentKib(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string field;
    while (status >> field) {
        long kib = 0;
        if (field == "VmRSS:" && status >> kib) return kib;
    }
    ADD_FAILURE() << "no resident size for pid " << process;
    return 0;
}

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Waits for the test's word on standard input.
void awaitGo() {
    char line[16];
    (void)!std::fgets(line, sizeof line, stdin);
}

// The next line a child function printed before `deadline`, past the banner the test program's main
// prints before the child runs.
std::optional<std::string> childLine(PipedProcess& child, Clock::time_point deadline) {
    std::optional<std::string> line;
    do {
        line = child.nextLine(deadline);
    } while (line && line->rfind("Running main()", 0) == 0);
    return line;
}

std::string nextLine(PipedProcess& child) {
    return childLine(child, Clock::now() + TestMachine::PROCESS_TIMEOUT).value_or("");
}

// Opens `argv[1]` connections to the daemon of machine `argv[0]`, each announcing a frame of the
// largest size and sending only its first bytes. Prints "stalled" once the daemon has read all it
// was sent, then, on the test's word, how many of the connections the daemon still holds ("open N").
KWZ_CHILD_MAIN(AnnounceFramesAndStall) {
    const int count = std::stoi(arguments.at(1));
    os::protocol::MessageWriter header;
    header.u32(os::protocol::MAX_FRAME_SIZE);
    const std::string frameStart = header.body() + std::string(STALLED_BODY_BYTES, 'x');
    std::vector<UniqueFd> sockets;
    for (int i = 0; i < count; ++i) {
        UniqueFd socket = connectToTheDaemon(arguments.at(0));
        if (!socket || !sendAll(socket.get(), frameStart)) return 1;
        sockets.push_back(std::move(socket));
    }
    const bool allRead = testsupport::waitUntil([&sockets] {
        return std::all_of(sockets.begin(), sockets.end(),
                           [](const UniqueFd& socket) { return unreadBytes(socket.get()) == 0; });
    });
    if (!allRead) return 2;
    printLine("stalled");
    awaitGo();
    // The daemon never writes on a connection whose frame is unfinished: a readable one was closed.
    const auto open = std::count_if(sockets.begin(), sockets.end(), [](const UniqueFd& socket) {
        pollfd watched = {socket.get(), POLLIN, 0};
        return ::poll(&watched, 1, 0) == 0;
    });
    printLine("open " + std::to_string(open));
    return 0;
}

// Holds as many greeted connections to the daemon of machine `argv[0]` as one account may, and tries
// one more. On the test's word, checks that the held ones still answer and that closing one makes
// room for a new one.
KWZ_CHILD_MAIN(FillTheConnectionCap) {
    const std::string machineFolder = arguments.at(0);
    std::vector<std::unique_ptr<DaemonConnection>> held;
    while (held.size() < os::protocol::MAX_CONNECTIONS_PER_ACCOUNT) {
        std::unique_ptr<DaemonConnection> connection = greetedConnection(machineFolder);
        if (!connection) break;
        held.push_back(std::move(connection));
    }
    printLine("held " + std::to_string(held.size()));
    printLine(greetedConnection(machineFolder) ? "one more: served" : "one more: refused");
    awaitGo();
    const auto answering =
        std::count_if(held.begin(), held.end(), [](const auto& connection) { return greets(*connection); });
    printLine("answering " + std::to_string(answering));
    if (!held.empty()) held.pop_back();
    // The daemon counts a connection out once it has seen it close.
    const bool room = testsupport::waitUntil([&machineFolder] { return greetedConnection(machineFolder) != nullptr; });
    printLine(room ? "room again" : "no room");
    return 0;
}

TEST(DaemonLoad, StalledFramesOfAnOrdinaryAccountCostLittleAndDelayNoOtherClient) {
    // The stalled frames outlast the test, so what is measured is what they cost while they stall.
    TestMachine machine(TestMachine::windowsXp(), {"--frame-time-limit-ms", BEYOND_THE_TEST_MS});
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, KEY, L"Probe", os::REG_SZ, sz(L"answered")), 0);
    const std::optional<pid_t> daemon = machine.daemonPid();
    ASSERT_TRUE(daemon.has_value());
    const auto answeredInTime = [] {
        const Clock::time_point start = Clock::now();
        const bool answered = read(HKEY_LOCAL_MACHINE, KEY, L"Probe").second.data == sz(L"answered");
        return answered && Clock::now() - start < ANSWER_TIME;
    };
    // The reading client's own cost belongs to the baseline.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(answeredInTime());
    const long before = residentKib(*daemon);

    machine.letOtherAccountsEnter();
    PipedProcess staller(testsupport::commandAsUser(
        testsupport::NOBODY_UID,
        testsupport::childCommand("AnnounceFramesAndStall", {machine.root(), std::to_string(STALLED_CONNECTIONS)})));
    std::optional<std::string> line;
    const Clock::time_point deadline = Clock::now() + TestMachine::PROCESS_TIMEOUT;
    while (!line && Clock::now() < deadline) {
        EXPECT_TRUE(answeredInTime()) << "a registry read waited while the connections were opened";
        line = childLine(staller, Clock::now() + std::chrono::milliseconds(20));
    }
    ASSERT_EQ(line, "stalled");
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(answeredInTime()) << "a registry read waited on the stalled connections";

    const long grown = residentKib(*daemon) - before;
    EXPECT_LT(grown, RESIDENT_GROWTH_LIMIT_KIB)
        << STALLED_CONNECTIONS << " stalled frames grew the daemon by " << grown << " KiB";
    ASSERT_TRUE(staller.write("\n"));
    EXPECT_EQ(nextLine(staller), "open " + std::to_string(STALLED_CONNECTIONS))
        << "every stalled connection was still held";
    EXPECT_EQ(staller.waitForExit(Clock::now() + TestMachine::PROCESS_TIMEOUT), 0);
}

TEST(DaemonLoad, AnAccountBeyondItsConnectionCapIsRefusedWhileItsOtherConnectionsAreServed) {
    TestMachine machine;
    machine.letOtherAccountsEnter();
    PipedProcess holder(testsupport::commandAsUser(
        testsupport::NOBODY_UID, testsupport::childCommand("FillTheConnectionCap", {machine.root()})));
    const std::string cap = std::to_string(os::protocol::MAX_CONNECTIONS_PER_ACCOUNT);
    EXPECT_EQ(nextLine(holder), "held " + cap);
    EXPECT_EQ(nextLine(holder), "one more: refused");
    EXPECT_EQ(write(HKEY_LOCAL_MACHINE, KEY, L"WhileCapped", os::REG_DWORD, "abcd"), 0) << "another account is served";
    ASSERT_TRUE(holder.write("\n"));
    EXPECT_EQ(nextLine(holder), "answering " + cap);
    EXPECT_EQ(nextLine(holder), "room again");
    EXPECT_EQ(holder.waitForExit(Clock::now() + TestMachine::PROCESS_TIMEOUT), 0);
}

// Bytes a client sends on a new connection before it falls silent or has its connection closed.
struct ClientBytes {
    const char* name;
    std::string bytes;
};

std::string nameOf(const ::testing::TestParamInfo<ClientBytes>& info) { return info.param.name; }
void PrintTo(const ClientBytes& sent, std::ostream* out) { *out << sent.name; }

class StalledFrame : public ::testing::TestWithParam<ClientBytes> {};

TEST_P(StalledFrame, IsCutOffAtTheTimeLimitWhileAnIdleConnectionStays) {
    TestMachine machine(TestMachine::windowsXp(),
                        {"--frame-time-limit-ms", std::to_string(SHORT_FRAME_TIME_LIMIT.count())});
    UniqueFd idle = connectToTheDaemon(machine.root());
    UniqueFd stalled = connectToTheDaemon(machine.root());
    ASSERT_TRUE(idle && stalled);
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(sendAll(stalled.get(), GetParam().bytes));

    EXPECT_TRUE(hungUpWithin(stalled.get(), TestMachine::PROCESS_TIMEOUT));
    EXPECT_GE(Clock::now() - start, SHORT_FRAME_TIME_LIMIT) << "cut off at the limit, not before";
    DaemonConnection rested(std::move(idle));
    EXPECT_TRUE(greets(rested)) << "a connection resting between frames has no limit";
}

INSTANTIATE_TEST_SUITE_P(DaemonLoad, StalledFrame,
                         ::testing::Values(ClientBytes{"InsideItsHeader", std::string("\x10\x00", 2)},
                                           ClientBytes{"InsideItsBody", std::string("\x10\x00\x00\x00\x01\x00", 6)}),
                         nameOf);

class ProtocolError : public ::testing::TestWithParam<ClientBytes> {};

TEST_P(ProtocolError, ClosesTheConnectionAtOnce) {
    // The daemon's loop makes no pass of its own during the test: only a close by the connection's
    // own thread reaches the client in time.
    TestMachine machine(TestMachine::windowsXp(), {"--folder-check-ms", BEYOND_THE_TEST_MS});
    UniqueFd socket = connectToTheDaemon(machine.root());
    ASSERT_TRUE(socket);
    ASSERT_TRUE(sendAll(socket.get(), GetParam().bytes));
    EXPECT_TRUE(hungUpWithin(socket.get(), TestMachine::PROCESS_TIMEOUT));
    EXPECT_EQ(write(HKEY_LOCAL_MACHINE, KEY, L"After", os::REG_DWORD, "abcd"), 0) << "the daemon serves on";
}

INSTANTIATE_TEST_SUITE_P(
    DaemonLoad, ProtocolError,
    ::testing::Values(ClientBytes{"AFrameLargerThanAnyRequest", std::string("\xFF\xFF\xFF\xFF\x01\x02\x03", 7)},
                      ClientBytes{"ABodyTooShortForItsKind", std::string("\x01\x00\x00\x00\x01", 5)}),
    nameOf);

}  // namespace
