#pragma once
// What the pipe tests share: a fresh machine per test, pipe handles that close themselves, and the
// waits and reads the tests repeat.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/Security.h"
#include "os/System.h"
#include "support/OwnedHandle.h"
#include "support/TemporaryMachine.h"

namespace testsupport {

inline std::wstring pipePath(const std::wstring& name) { return L"\\\\.\\pipe\\" + name; }

// The server end as the system makes its pipes: first instance, message type; the read mode,
// flags and security as the test asks.
OwnedHandle createServer(const std::wstring& name, os::DWORD pipeMode = os::PIPE_TYPE_MESSAGE | os::PIPE_READMODE_MESSAGE,
                         os::DWORD openFlags = 0, os::DWORD defaultTimeout = 5000,
                         os::SECURITY_ATTRIBUTES* security = nullptr);
OwnedHandle openClient(const std::wstring& name, os::DWORD access = os::GENERIC_READ | os::GENERIC_WRITE,
                       os::DWORD flags = 0);
// What opening a client end fails with (0 when it opens; the end is closed again).
os::DWORD openError(const std::wstring& name);

// ConnectNamedPipe without overlapping: true when a client is connected (535 counts).
bool connectClient(os::HANDLE server);
// Waits until bytes can be read and returns how many (0 when none came within the deadline).
os::DWORD waitForBytes(os::HANDLE pipe);

struct ReadResult {
    os::DWORD code;  // 0 or the last error
    std::string bytes;
};
ReadResult readBytes(os::HANDLE pipe, os::DWORD size);
os::DWORD writeText(os::HANDLE pipe, const std::string& text);  // 0 or the last error

class PipeTest : public ::testing::Test {
protected:
    PipeTest();
    TemporaryMachine machine;
};

}  // namespace testsupport
