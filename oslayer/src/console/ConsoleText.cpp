// Text on the console and the lines of standard input (Console.h).
#include "os/Console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/UniqueFd.h"
#include "foundation/WriteAll.h"
#include "os/Text.h"

namespace os {

namespace {

constexpr const char* CONSOLE_DEVICE = "/dev/tty";

// Turns the terminal's echo off while it lives, when standard input is a terminal.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

private:
    termios saved_{};
    bool active_ = false;
};

// Byte by byte, so that nothing after the line is taken from a shared standard input.
bool readLineBytes(std::string& bytes) {
    bool any = false;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return any;
        any = true;
        if (c == '\n') return true;
        bytes.push_back(c);
    }
}

}  // namespace

int _cputws(LPCWSTR text) {
    detail::UniqueFd console(::open(CONSOLE_DEVICE, O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!console) return -1;
    const std::string bytes = wideToUtf8(text);
    return detail::writeAll(console.get(), bytes.data(), bytes.size()) == 0 ? 0 : -1;
}

BOOL ReadStandardInputLine(std::wstring& line, BOOL hideEcho) {
    std::string bytes;
    bool any = false;
    if (hideEcho) {
        EchoOff echoOff;
        any = readLineBytes(bytes);
        if (echoOff.active()) _cputws(L"\n");
    } else {
        any = readLineBytes(bytes);
    }
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    line = utf8ToWide(bytes);
    return any ? TRUE : FALSE;
}

}  // namespace os
