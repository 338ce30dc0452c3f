// The other end of a named pipe, as a process of its own, for the pipe tests. Its arguments are
// steps, done in order on one pipe handle; each step prints one line: its name, the Win32 result
// (0 for success, else the last error) and what it produced. "pause" prints "pause" and waits for a
// line on standard input, so that a test can act while the peer holds its state. Each step can be
// slowed on purpose (peers/SlowedSteps.h).
//
//   create:NAME         server end: duplex, first instance, message type and read mode
//   connect             ConnectNamedPipe
//   open:NAME           client end, read and write
//   openread:NAME       client end, read only
//   message             message read mode
//   write:TEXT          one message
//   writeutf16:TEXT     one message of TEXT (ASCII) as UTF-16LE units, as acknowledgements are sent
//   writebig:N          one message of N bytes of the test pattern
//   read:N              one read of at most N bytes; prints the bytes as text
//   flush | disconnect | close
//   client              the connected client's process and user id
//   wait:NAME:MS        WaitNamedPipeW
//   call:NAME:N         CallNamedPipeW with N bytes of the test pattern; prints the reply as text
#include <iostream>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/System.h"
#include "peers/PipePeer/PipePattern.h"
#include "peers/SlowedSteps.h"

namespace {

using namespace os;

std::wstring pipePath(const std::string& name) { return L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end()); }

DWORD result(BOOL succeeded) { return succeeded ? 0 : GetLastError(); }

void report(const std::string& step, DWORD code, const std::string& more = std::string()) {
    std::cout << step << ' ' << code << (more.empty() ? "" : " ") << more << std::endl;
}

// Bytes received, after a blank, for the report line; nothing when there are none.
std::string text(const char* bytes, DWORD count) { return count == 0 ? std::string() : " " + std::string(bytes, count); }

std::string argument(const std::string& step, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = step.find(':', start) + 1;
    return step.substr(start, step.find(':', start) - start);
}

}  // namespace

int main(int argc, char** argv) {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int i = 1; i < argc; ++i) {
        testsupport::delayPeerStep();
        const std::string step = argv[i];
        const std::string verb = argument(step, 0);
        if (verb == "create") {
            pipe = CreateNamedPipeW(pipePath(argument(step, 1)).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 0, 0, 5000, nullptr);
            report(verb, result(pipe != INVALID_HANDLE_VALUE));
        } else if (verb == "connect") {
            report(verb, result(ConnectNamedPipe(pipe, nullptr)));
        } else if (verb == "open" || verb == "openread") {
            const DWORD access = verb == "open" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
            pipe = CreateFileW(pipePath(argument(step, 1)).c_str(), access, 0, nullptr, OPEN_EXISTING,
                               SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr);
            report(verb, result(pipe != INVALID_HANDLE_VALUE));
        } else if (verb == "message") {
            DWORD mode = PIPE_READMODE_MESSAGE;
            report(verb, result(SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)));
        } else if (verb == "write" || verb == "writeutf16" || verb == "writebig") {
            std::string text = argument(step, 1);
            std::vector<char> bytes;
            if (verb == "write") {
                bytes.assign(text.begin(), text.end());
            } else if (verb == "writeutf16") {
                for (char c : text) bytes.insert(bytes.end(), {c, '\0'});
            } else {
                bytes = testsupport::pipePattern(std::stoul(text));
            }
            DWORD written = 0;
            DWORD code = result(WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
            report(verb, code, std::to_string(written));
        } else if (verb == "read") {
            std::vector<char> bytes(std::stoul(argument(step, 1)));
            DWORD read = 0;
            DWORD code = result(ReadFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
            report(verb, code, std::to_string(read) + text(bytes.data(), read));
        } else if (verb == "flush") {
            report(verb, result(FlushFileBuffers(pipe)));
        } else if (verb == "disconnect") {
            report(verb, result(DisconnectNamedPipe(pipe)));
        } else if (verb == "close") {
            report(verb, result(CloseHandle(pipe)));
            pipe = INVALID_HANDLE_VALUE;
        } else if (verb == "client") {
            ULONG processId = 0;
            DWORD userId = 0;
            DWORD code = result(GetNamedPipeClientProcessId(pipe, &processId) && GetNamedPipeClientUserId(pipe, &userId));
            report(verb, code, std::to_string(processId) + " " + std::to_string(userId));
        } else if (verb == "wait") {
            report(verb, result(WaitNamedPipeW(pipePath(argument(step, 1)).c_str(), std::stoul(argument(step, 2)))));
        } else if (verb == "call") {
            std::vector<char> request = testsupport::pipePattern(std::stoul(argument(step, 2)));
            std::vector<char> reply(8192);
            DWORD read = 0;
            DWORD code = result(CallNamedPipeW(pipePath(argument(step, 1)).c_str(), request.data(),
                                               static_cast<DWORD>(request.size()), reply.data(),
                                               static_cast<DWORD>(reply.size()), &read, 5000));
            report(verb, code, std::to_string(read) + text(reply.data(), read));
        } else if (verb == "pause") {
            report(verb, 0);
            std::string line;
            std::getline(std::cin, line);
        } else {
            report(verb, ERROR_INVALID_PARAMETER, "unknown step");
            return 2;
        }
    }
    return 0;
}
