#pragma once
// A process with one top-level window, for the tests of the session's desktop: the child function
// WindowPeer of the test program, started with its input and output joined to the test.
//
// It registers "TaskbarCreated" and the names it is given, makes a visible frame of the class
// "KwzPeerFrame" with the title it is given, and prints "ready <window> <number>..." (the window
// as 0x and 16 hex digits, then the registered numbers of the names in order). Then it prints what
// its window gets ("got <message> <wParam> <lParam>" for messages from WM_USER up, "taskbar" for
// "TaskbarCreated", "session <event> <session>" for WM_WTSSESSION_CHANGE) and does what its input
// says, one command a line, printing the outcome:
//   find TITLE            FindWindowW(null, TITLE)  -> "found <window>" or "none <error>"
//   findclass CLASS       FindWindowW(CLASS, null)  -> "found <window>" or "none <error>"
//   post WINDOW M W L     PostMessageW              -> "posted" or "failed <error>"
//   register-session      WTSRegisterSessionNotification of its frame -> "registered" or "failed <error>"
//   quit                  closes its frame; the process ends with 0
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/PipedProcess.h"

namespace desktoptests {

class WindowPeer {
public:
    // A peer in `session`, as the test's account or as `user`.
    WindowPeer(const std::string& title, const std::vector<std::string>& registeredNames, std::uint32_t session = 1,
               std::optional<uid_t> user = std::nullopt);

    pid_t pid() const { return process_.pid(); }
    // Its frame, "0x..." as the desktop names windows.
    const std::string& window() const { return window_; }
    // The numbers of its registered names, in order.
    const std::vector<unsigned long>& numbers() const { return numbers_; }

    // Sends a command.
    void send(const std::string& command);
    // The next line it prints that begins with `prefix`; nothing when none comes in time (the lines
    // passed over are kept for later calls).
    std::optional<std::string> lineStartingWith(const std::string& prefix);
    // Waits for the process to end; its exit status.
    std::optional<int> waitForExit();

private:
    testsupport::PipedProcess process_;
    std::vector<std::string> passed_;
    std::string window_;
    std::vector<unsigned long> numbers_;
};

}  // namespace desktoptests
