/*
 * Drives each session's desktop process through WindowPeer child processes and DesktopClient
 * connections: finding frames by title or class, posting between processes and accounts, keeping
 * sessions apart, the state and act requests, a desktop killed and started again, clients the
 * desktop drops, the registered message table, and a desktop that runs as another account. Each
 * test builds its own TestMachine first, and every client and peer then works under that machine's
 * root. A peer takes text commands through send and answers with lines that lineStartingWith waits
 * for, so a command and its answer always come as a pair.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "machine-core/DesktopClient.h"
#include "oslayer/desktop/NobodysSession.h"
#include "oslayer/desktop/WindowPeer.h"
#include "oslayer/windows/RecordedWindow.h"
#include "os/Errors.h"
#include "os/Windows.h"
#include "protocol/Protocol.h"
#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using desktoptests::WindowPeer;
using nlohmann::json;
using testsupport::TestMachine;

// Each call opens a new client for the session and parses its state reply; the session defaults to
// 1.
json desktopState(const TestMachine& machine, std::uint32_t session = 1) {
    os::detail::DesktopClient desktop(machine.root(), session);
    return json::parse(desktop.state());
}

// Always acts on session 1; a reply that is not JSON makes json::parse throw out of the test.
json act(const TestMachine& machine, const json& action) {
    os::detail::DesktopClient desktop(machine.root(), 1);
    return json::parse(desktop.act(action.dump()));
}

// The desktop's record of `window`; null when it shows no such window.
json shownWindow(const json& state, const std::string& window) {
    // Returns a copy of the first entry whose "id" string equals `window`; a state without windows
    // yields null.
    for (const json& shown : state["windows"])
        if (shown["id"] == window) return shown;
    return nullptr;
}

// The two peers register "KwzPing" and "kwzping", so equal numbers show that names match without
// regard to case.
TEST(SessionDesktop, TwoProcessesFindEachOthersFrameByTitleAndPostToIt) {
    TestMachine machine;
    WindowPeer alpha("Alpha", {"KwzPing"});
    WindowPeer beta("Beta", {"kwzping"});
    ASSERT_EQ(alpha.numbers().size(), 1u);
    // The registered number must lie in 0xC000 through 0xFFFF.
    EXPECT_GE(alpha.numbers()[0], 0xC000u);
    EXPECT_LE(alpha.numbers()[0], 0xFFFFu);
    EXPECT_EQ(beta.numbers(), alpha.numbers()) << "a registered name has one number in the session";

    // "find" looks up a title; the answer is "found <window>" or "none <error code>".
    beta.send("find Alpha");
    EXPECT_EQ(beta.lineStartingWith("found "), "found " + alpha.window());
    // The frame's class is "KwzPeerFrame", so finding it under a lower-case name shows that class
    // lookup ignores case too.
    alpha.send("findclass kwzpeerframe");
    EXPECT_TRUE(alpha.lineStartingWith("found ").has_value());
    beta.send("find Nobody");
    EXPECT_EQ(beta.lineStartingWith("none "), "none " + std::to_string(os::ERROR_FILE_NOT_FOUND));

    // The three numbers after the window must reach alpha unchanged and in order, as "got 1025 7
    // 9".
    beta.send("post " + alpha.window() + " 1025 7 9");
    EXPECT_EQ(beta.lineStartingWith("posted"), "posted");
    EXPECT_EQ(alpha.lineStartingWith("got "), "got 1025 7 9");
    // A registered number and an lParam of -1 cross just as sent.
    beta.send("post " + alpha.window() + " " + std::to_string(alpha.numbers()[0]) + " 0 -1");
    EXPECT_EQ(alpha.lineStartingWith("got "), "got " + std::to_string(alpha.numbers()[0]) + " 0 -1");
    // A message whose parameter points into the sender does not cross.
    beta.send("post " + alpha.window() + " " + std::to_string(os::WM_SETTEXT) + " 0 4096");
    // The desktop refuses it with ERROR_MESSAGE_SYNC_ONLY and alpha gets nothing.
    EXPECT_EQ(beta.lineStartingWith("failed "), "failed " + std::to_string(os::ERROR_MESSAGE_SYNC_ONLY));
}

TEST(SessionDesktop, APostFromAnotherAccountIsRefusedWithAccessDenied) {
    TestMachine machine;
    // Lets a peer that runs as another account join session 1, so the refusal comes from the
    // desktop and not from the connection.
    machine.letOtherAccountsEnter();
    WindowPeer alpha("Alpha", {});
    // Runs the stranger in session 1 as NOBODY_UID.
    WindowPeer stranger("Stranger", {}, 1, testsupport::NOBODY_UID);
    WindowPeer friendly("Friendly", {});

    stranger.send("post " + alpha.window() + " 1025 1 2");
    EXPECT_EQ(stranger.lineStartingWith("failed "), "failed " + std::to_string(os::ERROR_ACCESS_DENIED));
    friendly.send("post " + alpha.window() + " 1026 3 4");
    EXPECT_EQ(friendly.lineStartingWith("posted"), "posted");
    // The first message the frame gets is the one of its own account.
    EXPECT_EQ(alpha.lineStartingWith("got "), "got 1026 3 4");
}

TEST(SessionDesktop, TwoSessionsKeepSeparateWindowsAndRegisteredNumbers) {
    TestMachine machine;
    WindowPeer first("Alpha", {"KwzFirst", "KwzShared"}, 1);
    WindowPeer second("Gamma", {"KwzShared"}, 2);
    // The first session's "KwzShared" is its second name; a different number in session 2 shows
    // each session keeps its own table.
    EXPECT_NE(first.numbers()[1], second.numbers()[0]);

    second.send("find Alpha");
    EXPECT_EQ(second.lineStartingWith("none "), "none " + std::to_string(os::ERROR_FILE_NOT_FOUND));
    first.send("find Gamma");
    EXPECT_EQ(first.lineStartingWith("none "), "none " + std::to_string(os::ERROR_FILE_NOT_FOUND));
    second.send("find Gamma");
    EXPECT_EQ(second.lineStartingWith("found "), "found " + second.window());

    // Asks session 2's desktop, which lists Gamma alone.
    const json state = desktopState(machine, 2);
    EXPECT_EQ(state["session"], 2);
    ASSERT_EQ(state["windows"].size(), 1u);
    EXPECT_EQ(state["windows"][0]["title"], "Gamma");
    // Each session has its own desktop process.
    EXPECT_NE(machine.desktopPid(1), machine.desktopPid(2));
}

TEST(SessionDesktop, TheStateShowsTheSessionsWindowsAndClosingOneEndsIt) {
    TestMachine machine;
    WindowPeer alpha("Alpha", {});
    const json shown = shownWindow(desktopState(machine), alpha.window());
    ASSERT_FALSE(shown.is_null());
    EXPECT_EQ(shown["title"], "Alpha");
    EXPECT_EQ(shown["className"], "KwzPeerFrame");
    EXPECT_EQ(shown["visible"], true);
    EXPECT_EQ(shown["caption"], true) << "its style (WS_OVERLAPPEDWINDOW) asks for a title bar";
    EXPECT_EQ(shown["pid"], alpha.pid());
    EXPECT_GT(shown["width"].get<int>(), 0);

    // The desktop ends the frame's process; exit status 0 shows the peer ended normally.
    EXPECT_EQ(act(machine, {{"action", "window.close"}, {"window", alpha.window()}}), json({{"ok", true}}));
    EXPECT_EQ(alpha.waitForExit(), 0);
    // The window leaves the state only once the desktop learns that the process ended, so the test
    // polls.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shownWindow(desktopState(machine), alpha.window()).is_null(); },
                                       [&] { return desktopState(machine).dump(); }));
}

TEST(SessionDesktop, ActionsItCannotTakeAreAnsweredWithAnError) {
    TestMachine machine;
    // In order: a handle no peer made, a handle not written in hex, an event of 0, an event given
    // as text, an unknown action and no action at all.
    const json refused[] = {
        {{"action", "window.close"}, {"window", "0x0000000100000001"}},
        {{"action", "window.close"}, {"window", "12"}},
        {{"action", "session.change"}, {"event", 0}},
        {{"action", "session.change"}, {"event", "lock"}},
        {{"action", "no.such.action"}},
        {{"no", "action"}},
    };
    for (const json& action : refused) EXPECT_TRUE(act(machine, action).contains("error")) << action.dump();
    os::detail::DesktopClient desktop(machine.root(), 1);
    // Text that is not JSON gets an error reply as well.
    EXPECT_TRUE(json::parse(desktop.act("{not json")).contains("error"));
}

TEST(SessionDesktop, ADesktopThatStartsAgainPostsTaskbarCreatedToTheWindows) {
    TestMachine machine;
    WindowPeer alpha("Alpha", {});
    const std::optional<pid_t> first = machine.desktopPid();
    ASSERT_TRUE(first.has_value());
    // The next client connection then meets a desktop started again.
    machine.killDesktop();
    os::detail::DesktopClient restarted(machine.root(), 1);
    EXPECT_NE(restarted.desktopPid(), *first);
    // The peer reports the TaskbarCreated broadcast as a "taskbar" line.
    EXPECT_EQ(alpha.lineStartingWith("taskbar"), "taskbar");
    EXPECT_FALSE(shownWindow(json::parse(restarted.state()), alpha.window()).is_null())
        << "the window is announced again";
}

TEST(SessionDesktop, ASessionChangeReachesTheRegisteredWindow) {
    TestMachine machine;
    WindowPeer registered("Registered", {});
    // The peer registers its frame for session changes and answers "registered".
    registered.send("register-session");
    ASSERT_EQ(registered.lineStartingWith("registered"), "registered");
    EXPECT_EQ(act(machine, {{"action", "session.change"}, {"event", os::WTS_SESSION_LOCK}}), json({{"ok", true}}));
    // The line carries the event code sent and the session, 1.
    EXPECT_EQ(registered.lineStartingWith("session "), "session 7 1");

    // A registration outlives the desktop: the process registers again with the next one.
    machine.killDesktop();
    os::detail::DesktopClient restarted(machine.root(), 1);
    ASSERT_EQ(registered.lineStartingWith("taskbar"), "taskbar");
    // This action names the session explicitly.
    EXPECT_EQ(json::parse(restarted.act(json({{"action", "session.change"}, {"event", 8}, {"session", 1}}).dump())),
              json({{"ok", true}}));
    EXPECT_EQ(registered.lineStartingWith("session "), "session 8 1");
}

TEST(SessionDesktop, AProcessThatNamesAnotherProcessesWindowIsDisconnected) {
    TestMachine machine;
    os::detail::DesktopClient liar(machine.root(), 1);
    os::protocol::WindowShownNotice notice;
    // A window id whose high 32 bits hold a pid other than the test's own, so the notice claims
    // another process's window.
    notice.window = (static_cast<std::uint64_t>(::getpid() + 1) << 32) | 1;
    notice.className = L"KwzPeerFrame";
    notice.title = L"Not mine";
    liar.notify(notice);
    // The desktop drops the connection, so the next request on it throws ServerUnavailable.
    EXPECT_THROW(liar.state(), os::detail::ServerUnavailable);
    EXPECT_TRUE(desktopState(machine)["windows"].empty()) << "the desktop serves on, without the window";
}

TEST(SessionDesktop, AProcessThatDoesNotReadIsDisconnectedAndTheDesktopServesOn) {
    TestMachine machine;
    // A client that reads its replies, kept to show the desktop still answers it after the other
    // is dropped.
    os::detail::DesktopClient started(machine.root(), 1);
    const std::string folder = os::protocol::sessionFolder(machine.root(), 1);
    os::detail::UniqueFd socket = os::protocol::connectUnixSocket(os::protocol::desktopSocketPath(folder));
    ASSERT_TRUE(socket);
    os::protocol::DesktopHelloRequest hello;
    // The raw connection greets the desktop first, as a client does, before sending requests.
    ASSERT_TRUE(os::protocol::writeFrame(socket.get(), os::protocol::requestMessage(hello).body()));
    // Requests whose replies it never reads: the desktop's queue for it overflows.
    constexpr int REQUESTS = 20000;
    os::protocol::DesktopStateRequest request;
    const std::string body = os::protocol::requestMessage(request).body();
    int sent = 0;
    while (sent < REQUESTS && os::protocol::writeFrame(socket.get(), body)) ++sent;
    int replies = 0;
    while (os::protocol::readFrame(socket.get())) ++replies;
    EXPECT_LT(replies, sent) << "the desktop closed the connection before it answered every request";
    EXPECT_NO_THROW(started.state());
}

TEST(SessionDesktop, RegisteredNumbersComeFromTheSessionsTableWithoutRegardToCase) {
    TestMachine machine;
    // Registered from the test process itself; the peer's lower-case name must map to the same
    // number.
    const os::UINT number = os::RegisterWindowMessageW(L"KwzTableName");
    EXPECT_GE(number, 0xC000u);
    EXPECT_EQ(os::RegisterWindowMessageW(L"KWZTABLENAME"), number);
    EXPECT_NE(os::RegisterWindowMessageW(L"KwzOtherName"), number);
    WindowPeer peer("Alpha", {"kwztablename"});
    EXPECT_EQ(peer.numbers()[0], number);

    // Any character may be part of a name; one table line stays one name.
    const os::UINT broken = os::RegisterWindowMessageW(L"Kwz\nTable\\Name");
    EXPECT_NE(broken, 0u);
    EXPECT_NE(broken, number);
    EXPECT_NE(os::RegisterWindowMessageW(L"Kwz"), broken);
    // The upper-case spelling of the same characters finds the same entry.
    WindowPeer other("Beta", {"KWZ\nTABLE\\NAME"});
    EXPECT_EQ(other.numbers()[0], broken);

    const std::wstring tooLong(256, L'x');
    // Null, empty and 256-character names each return 0 with ERROR_INVALID_PARAMETER; the last
    // error is cleared first so the code must come from the call.
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"", tooLong.c_str()}) {
        os::SetLastError(0);
        EXPECT_EQ(os::RegisterWindowMessageW(name), 0u);
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    }
}

TEST(SessionDesktop, WhileNoDesktopCanStartTheCallsFailWithWindowsCodes) {
    TestMachine machine;
    ::setenv("OSLAYER_DESKTOP", "/nonexistent/oslayer-desktop", 1);
    EXPECT_EQ(os::FindWindowW(nullptr, L"Alpha"), nullptr);
    EXPECT_EQ(os::GetLastError(), os::RPC_S_SERVER_UNAVAILABLE);
    ::unsetenv("OSLAYER_DESKTOP");
}

}  // namespace

namespace {

// The real uid of a process, from /proc.
std::optional<uid_t> accountOf(pid_t pid) {
    // Reads /proc/<pid>/status line by line.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 4, "Uid:") == 0) return static_cast<uid_t>(std::stoul(line.substr(4)));
    // Null when the file cannot be read, as for a process gone, or has no Uid line.
    return std::nullopt;
}

TEST(SessionDesktop, TheSystemAccountStartsAUsersDesktopAsThatUser) {
    TestMachine machine;
    // Builds session 4 as the nobody account's; the client below starts its desktop from the
    // test's own account.
    ASSERT_NO_FATAL_FAILURE(desktoptest::makeNobodysSession(machine, 4));

    os::detail::DesktopClient desktop(machine.root(), 4);
    EXPECT_EQ(accountOf(desktop.desktopPid()), testsupport::NOBODY_UID);
    EXPECT_EQ(json::parse(desktop.state())["session"], 4) << "the system account is served";
}

}  // namespace

namespace {

TEST(SessionDesktop, AThreadThatPeeksInsteadOfWaitingStillGetsMessagesFromOtherProcesses) {
    TestMachine machine;
    windowtests::RecordedWindow::Options options;
    options.title = L"Peeking";
    // A window of the test's own thread, which records each message it is sent.
    windowtests::RecordedWindow window(options);
    ASSERT_NE(window.handle(), nullptr);
    WindowPeer poster("Poster", {});
    poster.send("find Peeking");
    const std::optional<std::string> found = poster.lineStartingWith("found ");
    ASSERT_TRUE(found.has_value());
    // substr(6) drops "found " and leaves the window id.
    poster.send("post " + found->substr(6) + " 1030 5 6");
    ASSERT_EQ(poster.lineStartingWith("posted"), "posted");
    EXPECT_TRUE(testsupport::waitUntil([&] {
        os::MSG message;
        while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessageW(&message);
        return window.count(1030) == 1;
    }, [&] { return "message 1030 dispatched " + std::to_string(window.count(1030)) + " times"; }));
}

}  // namespace
