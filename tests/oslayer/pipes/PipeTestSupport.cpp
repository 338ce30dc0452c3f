#include "PipeTestSupport.h"

#include <chrono>
#include <vector>

#include "support/WaitUntil.h"
#include "support/TimeFactor.h"

namespace testsupport {

using namespace os;

namespace {

// The longest waitForBytes polls before it gives up.
const std::chrono::milliseconds DEADLINE = testsupport::scaledDeadline(std::chrono::seconds(20));

}  // namespace

// Each test's machine is opened to other accounts, so peer processes running as another user can
// reach its pipes.
PipeTest::PipeTest() { machine.letOtherAccountsEnter(); }

OwnedHandle createServer(const std::wstring& name, DWORD pipeMode, DWORD openFlags, DWORD defaultTimeout,
                         SECURITY_ATTRIBUTES* security) {
    // FILE_FLAG_FIRST_PIPE_INSTANCE with a limit of one instance makes a second server for the
    // same name fail instead of adding an instance.
    HANDLE pipe = CreateNamedPipeW(pipePath(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | openFlags,
                                   pipeMode, 1, 0, 0, defaultTimeout, security);
    EXPECT_NE(pipe, INVALID_HANDLE_VALUE) << "CreateNamedPipeW failed with " << GetLastError();
    return OwnedHandle(pipe);
}

OwnedHandle openClient(const std::wstring& name, DWORD access, DWORD flags) {
    return OwnedHandle(CreateFileW(pipePath(name).c_str(), access, 0, nullptr, OPEN_EXISTING, flags, nullptr));
}

DWORD openError(const std::wstring& name) {
    // Asks for read and write, so a pipe whose direction or descriptor denies either access
    // reports that error. The handle is closed at once.
    HANDLE client = CreateFileW(pipePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(client);
    return 0;
}

// ERROR_PIPE_CONNECTED means the client opened the pipe before this call, which still counts as
// connected.
bool connectClient(HANDLE server) { return ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED; }

DWORD waitForBytes(HANDLE pipe) {
    DWORD available = 0;
    // Also stops when PeekNamedPipe fails, as on a broken pipe, so a closed pipe does not hold the
    // test until the deadline.
    waitUntil([&] { return !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available != 0; },
              DEADLINE);
    return available;
}

ReadResult readBytes(HANDLE pipe, DWORD size) {
    std::vector<char> buffer(size);
    DWORD read = 0;
    BOOL ok = ReadFile(pipe, buffer.data(), size, &read, nullptr);
    // The string holds only the bytes actually read, also when the call fails, for example with
    // ERROR_MORE_DATA on part of a message.
    return {ok ? 0 : GetLastError(), std::string(buffer.data(), read)};
}

DWORD writeText(HANDLE pipe, const std::string& text) {
    DWORD written = 0;
    if (!WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return GetLastError();
    // A short write is reported as ERROR_GEN_FAILURE, so 0 means the whole text went in.
    return written == text.size() ? 0 : ERROR_GEN_FAILURE;
}

}  // namespace testsupport
