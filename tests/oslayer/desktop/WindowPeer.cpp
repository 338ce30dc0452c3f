/*
 * Runs both ends of a window peer. The child entry builds a frame, prints its handle and the
 * numbers of the registered names, then serves stdin commands on a detached thread while the main
 * thread pumps the frame's messages. The test-side class starts that child through env, parses its
 * ready line in the constructor and afterwards matches output lines by prefix. The window
 * procedure and the input thread both write through one mutex-guarded print, so each line reaches
 * stdout whole. The frame handle is file-scope state that the input thread reads; it is set before
 * that thread starts.
 */
#include "oslayer/desktop/WindowPeer.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "os/Errors.h"
#include "os/Text.h"
#include "os/Threads.h"
#include "os/Windows.h"
#include "support/ChildProcess.h"
#include "support/TestMachine.h"

namespace {

// Guards print, which is called from the main thread (window procedure) and the input thread
// (runCommand).
std::mutex printing;
// Stays 0 until the child entry registers TaskbarCreated; the window procedure checks for nonzero
// so a message numbered 0 is never taken for it.
os::UINT taskbarCreated = 0;
// Set before the input thread starts, so register-session and quit always see the created frame.
os::HWND frame = nullptr;

// Appends the newline so the line goes out in a single fputs under the lock, and flushes so the
// test reading the pipe sees it at once instead of when the buffer fills.
void print(const std::string& line) {
    std::lock_guard<std::mutex> guard(printing);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Formats the handle as 0x and 16 zero-padded uppercase hex digits; 24 bytes hold those 18
// characters plus the terminator. A handle 0x1a2b prints as 0x0000000000001A2B, which post parses
// back with base 16.
std::string windowText(os::HWND window) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)));
    return text;
}

// The TaskbarCreated check runs first, because a registered number at or above WM_USER would
// otherwise be printed as a got line.
os::LRESULT peerProcedure(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    if (message == taskbarCreated && taskbarCreated != 0) {
        print("taskbar");
        return 0;
    }
    if (message == os::WM_WTSSESSION_CHANGE) {
        print("session " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
    }
    if (message >= os::WM_USER) {
        print("got " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return 0;
    }
    // Ending the message loop here lets the child return 0 once quit's WM_CLOSE has gone through
    // default handling and destroyed the frame.
    if (message == os::WM_DESTROY) {
        os::PostQuitMessage(0);
        return 0;
    }
    return os::DefWindowProcW(window, message, wParam, lParam);
}

// GetLastError is read in the same expression as the failed FindWindowW, before print runs.
void found(os::HWND window) {
    print(window != nullptr ? "found " + windowText(window) : "none " + std::to_string(os::GetLastError()));
}

// The first word picks the command and the rest of the line, minus leading whitespace, is its
// argument, so titles and class names may contain spaces. Unknown commands and empty lines print
// nothing.
void runCommand(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (command == "find") {
        found(os::FindWindowW(nullptr, os::utf8ToWide(rest).c_str()));
    } else if (command == "findclass") {
        found(os::FindWindowW(os::utf8ToWide(rest).c_str(), nullptr));
    } else if (command == "post") {
        std::istringstream values(rest);
        std::string window;
        os::UINT message = 0;
        os::WPARAM wParam = 0;
        os::LPARAM lParam = 0;
        // A missing field leaves it and every later field at 0.
        values >> window >> message >> wParam >> lParam;
        // Base 16 accepts the 0x prefix that windowText writes, so a window printed by any peer
        // can be posted to as given.
        auto handle = reinterpret_cast<os::HWND>(static_cast<std::uintptr_t>(std::stoull(window, nullptr, 16)));
        print(os::PostMessageW(handle, message, wParam, lParam) ? "posted"
                                                                 : "failed " + std::to_string(os::GetLastError()));
    } else if (command == "register-session") {
        // Once registered, session changes reach peerProcedure and print as session lines.
        print(os::WTSRegisterSessionNotification(frame, os::NOTIFY_FOR_THIS_SESSION)
                  ? "registered"
                  : "failed " + std::to_string(os::GetLastError()));
    } else if (command == "quit") {
        // Posted to the frame's own thread. Default WM_CLOSE handling destroys the frame, and the
        // WM_DESTROY branch then ends the message loop.
        os::PostMessageW(frame, os::WM_CLOSE, 0, 0);
    }
}

}  // namespace

// Exits with 2 without a title, 3 when the class cannot be registered and 4 when the frame cannot
// be made, so the status tells which step failed.
KWZ_CHILD_MAIN(WindowPeer) {
    if (arguments.empty()) return 2;
    // Registered before the frame exists, so the window procedure recognises it from the first
    // message.
    taskbarCreated = os::RegisterWindowMessageW(L"TaskbarCreated");
    std::string ready;
    // arguments[0] is the title, so names start at 1. Arguments T a b give "ready 0x... na nb",
    // with na and nb the registered numbers of a and b.
    for (std::size_t i = 1; i < arguments.size(); ++i)
        ready += " " + std::to_string(os::RegisterWindowMessageW(os::utf8ToWide(arguments[i]).c_str()));
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = peerProcedure;
    windowClass.lpszClassName = L"KwzPeerFrame";
    if (os::RegisterClassW(&windowClass) == 0) return 3;
    const std::wstring title = os::utf8ToWide(arguments[0]);
    frame = os::CreateWindowExW(0, L"KwzPeerFrame", title.c_str(), os::WS_OVERLAPPEDWINDOW | os::WS_VISIBLE,
                                os::CW_USEDEFAULT, os::CW_USEDEFAULT, os::CW_USEDEFAULT, os::CW_USEDEFAULT, nullptr,
                                nullptr, nullptr, nullptr);
    if (frame == nullptr) return 4;
    // Printed only after the frame exists, so a test holding the ready line can find or post to
    // the window.
    print("ready " + windowText(frame) + ready);
    // Detached: it waits on the test's input, which may outlast the frame. It reads the descriptor
    // itself: a thread blocked inside stdin's stream would hold the stream's lock that exit takes.
    os::startThread("peer-input", [] {
        std::string pending;
        char bytes[256];
        ssize_t got;
        // Each read blocks until the test writes. Bytes accumulate across reads, so a command
        // split between two reads still runs whole. A trailing partial line is dropped when the
        // pipe closes or read fails.
        while ((got = ::read(STDIN_FILENO, bytes, sizeof bytes)) > 0) {
            pending.append(bytes, static_cast<std::size_t>(got));
            // Each complete line runs in order and is then erased together with its newline.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                runCommand(pending.substr(0, end));
        }
    }).detach();
    // GetMessageW gives 0 after PostQuitMessage and a negative value on error; either ends the
    // loop.
    os::MSG message;
    while (os::GetMessageW(&message, nullptr, 0, 0) > 0) os::DispatchMessageW(&message);
    return 0;
}

namespace desktoptests {

namespace {

// Produces env OSLAYER_SESSION=<session>, then the child command with the title first and the
// names after it, matching the order the child entry reads.
std::vector<std::string> peerCommand(const std::string& title, const std::vector<std::string>& registeredNames,
                                     std::uint32_t session, std::optional<uid_t> user) {
    std::vector<std::string> arguments = {title};
    arguments.insert(arguments.end(), registeredNames.begin(), registeredNames.end());
    std::vector<std::string> child = testsupport::childCommand("WindowPeer", arguments);
    // The account changes last, right before the test program starts: a program that the other
    // account starts itself (env, say) must be able to reach the test program's folder, which a
    // build under a private folder does not allow.
    if (user) child = testsupport::commandAsUser(*user, child);
    // env is the outermost program, so the session variable is set outside the account change that
    // the child command may carry.
    std::vector<std::string> command = {"/usr/bin/env", "OSLAYER_SESSION=" + std::to_string(session)};
    command.insert(command.end(), child.begin(), child.end());
    return command;
}

}  // namespace

// Blocks until the ready line arrives or the process timeout passes, and throws in the second
// case. Lines printed before ready stay in passed_ for later lineStartingWith calls.
WindowPeer::WindowPeer(const std::string& title, const std::vector<std::string>& registeredNames,
                       std::uint32_t session, std::optional<uid_t> user)
    : process_(peerCommand(title, registeredNames, session, user)) {
    std::optional<std::string> ready = lineStartingWith("ready ");
    if (!ready) throw std::runtime_error("the window peer did not start");
    // Skips the six characters of "ready ". The first word is the handle text; the numbers that
    // follow fill numbers_ in registration order, stopping at the first token that is not a
    // number.
    std::istringstream words(ready->substr(6));
    words >> window_;
    unsigned long number = 0;
    while (words >> number) numbers_.push_back(number);
}

void WindowPeer::send(const std::string& command) {
    if (!process_.write(command + "\n")) throw std::runtime_error("the window peer takes no input");
}

// Searches kept lines first and removes the first match, so no line is returned twice. Otherwise
// it reads new lines until one matches, keeping the others in order. One deadline covers the whole
// wait, not each line.
std::optional<std::string> WindowPeer::lineStartingWith(const std::string& prefix) {
    for (auto it = passed_.begin(); it != passed_.end(); ++it) {
        if (it->compare(0, prefix.size(), prefix) != 0) continue;
        std::string line = *it;
        passed_.erase(it);
        return line;
    }
    const auto deadline = testsupport::PipedProcess::Clock::now() + testsupport::TestMachine::PROCESS_TIMEOUT;
    while (std::optional<std::string> line = process_.nextLine(deadline)) {
        if (line->compare(0, prefix.size(), prefix) == 0) return line;
        passed_.push_back(*line);
    }
    return std::nullopt;
}

// Bounded by the same process timeout that lineStartingWith uses.
std::optional<int> WindowPeer::waitForExit() {
    return process_.waitForExit(testsupport::PipedProcess::Clock::now() + testsupport::TestMachine::PROCESS_TIMEOUT);
}

}  // namespace desktoptests
