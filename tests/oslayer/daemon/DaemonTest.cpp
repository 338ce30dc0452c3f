// The machine's daemon as its clients meet it: started on demand, one per machine, surviving
// nothing but its database, ending when told or when its machine folder goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "machine-core/DaemonProcess.h"
#include "oslayer/RegistryTestSupport.h"
#include "protocol/Protocol.h"
#include "support/TestMachine.h"

namespace {

using namespace registrytest;
using os::HKEY_LOCAL_MACHINE;
using testsupport::TestMachine;

const std::wstring KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";

// Checks the value `argv[0]` holds `argv[1]`, then writes `argv[2]` = "written".
KWZ_CHILD_MAIN(ReadThenWrite) {
    // The exit code reports the outcome: the read's status when it failed, 100 when the data
    // differs from argv[1], otherwise the write's status, so 0 means both worked.
    auto [status, value] = read(HKEY_LOCAL_MACHINE, KEY, os::utf8ToWide(arguments.at(0)));
    if (status != 0) return static_cast<int>(status);
    if (value.data != sz(os::utf8ToWide(arguments.at(1)))) return 100;
    return static_cast<int>(
        write(HKEY_LOCAL_MACHINE, KEY, os::utf8ToWide(arguments.at(2)), os::REG_SZ, sz(L"written")));
}

// The parent writes before the child runs and reads after it exits, so each direction crosses
// between processes through the daemon.
TEST(Daemon, TwoClientProcessesSeeEachOthersWrites) {
    TestMachine machine;
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, KEY, L"FromParent", os::REG_SZ, sz(L"hello")), 0);
    EXPECT_EQ(machine.runChild("ReadThenWrite", {"FromParent", "hello", "FromChild"}), 0);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, KEY, L"FromChild").second.data, sz(L"written"));
}

TEST(Daemon, ACommittedWriteSurvivesACrashAndOpenKeysStayUsable) {
    TestMachine machine;
    Key key;
    ASSERT_EQ(create(HKEY_LOCAL_MACHINE, KEY, key), 0);
    ASSERT_EQ(set(key.get(), L"AppDataDirectory", os::REG_SZ, sz(L"C:\\Data")), 0);
    // The pid taken before the kill lets the test tell a restarted daemon from the crashed one.
    std::optional<pid_t> crashed = machine.daemonPid();
    machine.killDaemon();

    // The key opened before the kill still answers with the stored value, and the calls after it
    // are served by a new daemon, as the differing pid shows.
    EXPECT_EQ(query(key.get(), L"AppDataDirectory").second.data, sz(L"C:\\Data"));
    ASSERT_EQ(set(key.get(), L"Second", os::REG_DWORD, "abcd"), 0);
    std::optional<pid_t> restarted = machine.daemonPid();
    ASSERT_TRUE(restarted.has_value()) << "the client started a new daemon";
    EXPECT_NE(restarted, crashed);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, KEY, L"Second").second.data, "abcd");
}

TEST(Daemon, ClientsStartingTogetherShareOneDaemon) {
    TestMachine machine;
    ASSERT_EQ(write(HKEY_LOCAL_MACHINE, KEY, L"Seed", os::REG_SZ, sz(L"x")), 0);
    // With no daemon running, the four children race to reach one; every write landing and one
    // unchanged pid across the reads show that they shared it.
    machine.killDaemon();
    std::vector<testsupport::ChildProcess*> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(&machine.startChild("ReadThenWrite", {"Seed", "x", "Child" + std::to_string(i)}));
    for (testsupport::ChildProcess* child : children) EXPECT_EQ(child->wait(TestMachine::PROCESS_TIMEOUT), 0);
    std::optional<pid_t> daemon = machine.daemonPid();
    ASSERT_TRUE(daemon.has_value());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read(HKEY_LOCAL_MACHINE, KEY, L"Child" + std::to_wstring(i)).first, 0);
    EXPECT_EQ(machine.daemonPid(), daemon) << "every client talked to the same daemon";
}

TEST(Daemon, ASecondDaemonForTheSameMachineEndsAtOnce) {
    TestMachine machine;
    std::optional<pid_t> first = machine.daemonPid();
    ASSERT_TRUE(first.has_value());
    // Run directly for a machine already served, the daemon program exits with 3 and leaves the
    // first one in place; with --detach the same case reports 0.
    EXPECT_EQ(machine.run({os::detail::daemonProgram(), machine.root()}), 3);
    EXPECT_EQ(machine.run({os::detail::daemonProgram(), "--detach", machine.root()}), 0) << "the machine is served";
    EXPECT_EQ(machine.daemonPid(), first);
    EXPECT_EQ(write(HKEY_LOCAL_MACHINE, KEY, L"v", os::REG_DWORD, "abcd"), 0);
}

TEST(Daemon, EndsWhenItsMachineFolderIsRemoved) {
    TestMachine machine;
    std::optional<pid_t> daemon = machine.daemonPid();
    ASSERT_TRUE(daemon.has_value());
    // Removing the folder is the only step taken; the daemon has PROCESS_TIMEOUT to notice it and
    // end.
    std::filesystem::remove_all(machine.root());
    EXPECT_TRUE(os::detail::waitForProcessEnd(*daemon, TestMachine::PROCESS_TIMEOUT));
}

TEST(Daemon, TheMachineToolStopsItForItsOwnerOnly) {
    TestMachine machine;
    std::optional<pid_t> daemon = machine.daemonPid();
    ASSERT_TRUE(daemon.has_value());
    // A stop by another account fails with 1 and leaves the same daemon running; the owner's stop
    // returns 0 and the process ends.
    EXPECT_EQ(machine.run({OSLAYER_MACHINE_PROGRAM, "stop", machine.root()}, testsupport::NOBODY_UID), 1);
    EXPECT_EQ(machine.daemonPid(), daemon);
    EXPECT_EQ(machine.run({OSLAYER_MACHINE_PROGRAM, "stop", machine.root()}), 0);
    EXPECT_TRUE(os::detail::waitForProcessEnd(*daemon, TestMachine::PROCESS_TIMEOUT));
    EXPECT_FALSE(machine.daemonPid().has_value());
    EXPECT_EQ(machine.run({OSLAYER_MACHINE_PROGRAM, "stop", machine.root()}), 0) << "nothing to stop is no failure";
}

TEST(Daemon, AMalformedRequestClosesOnlyItsOwnConnection) {
    TestMachine machine;
    os::detail::UniqueFd socket = os::protocol::connectUnixSocket(os::protocol::daemonSocketPath(machine.root()));
    ASSERT_TRUE(socket.valid());
    // The first four bytes announce a frame of 0xFFFFFFFF bytes, so the blocking read below
    // returns only because the daemon hangs up instead of waiting for the body.
    const unsigned char hugeFrame[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    ASSERT_EQ(::write(socket.get(), hugeFrame, sizeof hugeFrame), static_cast<ssize_t>(sizeof hugeFrame));
    char byte;
    EXPECT_LE(::read(socket.get(), &byte, 1), 0) << "the daemon hung up (end of stream or reset)";
    socket.reset();
    // Writing through the library afterwards shows the daemon still serves other connections.
    EXPECT_EQ(write(HKEY_LOCAL_MACHINE, KEY, L"v", os::REG_DWORD, "abcd"), 0);
}

}  // namespace
