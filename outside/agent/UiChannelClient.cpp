/*
 * Sends one message per connection over a named pipe. deliverMessage waits for a free pipe
 * instance, writes the message, expects the four-byte acknowledgement and sends its own, returning
 * the Win32 code of the first failing step. dropMessage only writes and reports nothing.
 */
#include "agent/UiChannelClient.h"

#include <cstring>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/System.h"

namespace agent {

namespace {

constexpr const wchar_t* PIPE_PREFIX = L"\\\\.\\pipe\\";
// "OK" as UTF-16LE, four bytes with no terminator.
constexpr char ACKNOWLEDGEMENT[] = {'O', 0, 'K', 0};
constexpr os::DWORD ERROR_INVALID_DATA = 13;

// GetLastError is read only on failure, so this must be called straight after the call it reports
// on.
os::DWORD lastErrorOr(bool succeeded) { return succeeded ? os::ERROR_SUCCESS : os::GetLastError(); }

}  // namespace

os::DWORD deliverMessage(const std::wstring& channelName, const std::vector<std::uint8_t>& message) {
    const std::wstring path = PIPE_PREFIX + channelName;
    if (!os::WaitNamedPipeW(path.c_str(), os::NMPWAIT_USE_DEFAULT_WAIT)) return os::GetLastError();
    os::UniqueKernelHandle pipe(
        os::CreateFileW(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING, 0, nullptr));
    if (!pipe) return os::GetLastError();
    os::DWORD count = 0;
    if (os::DWORD failed = lastErrorOr(os::WriteFile(pipe.get(), message.data(),
                                                     static_cast<os::DWORD>(message.size()), &count, nullptr)))
        return failed;
    char answer[sizeof ACKNOWLEDGEMENT] = {};
    if (os::DWORD failed = lastErrorOr(os::ReadFile(pipe.get(), answer, sizeof answer, &count, nullptr))) return failed;
    // A short read, or any other four bytes, counts as a wrong acknowledgement, code 13.
    if (count != sizeof answer || std::memcmp(answer, ACKNOWLEDGEMENT, sizeof answer) != 0) return ERROR_INVALID_DATA;
    return lastErrorOr(os::WriteFile(pipe.get(), ACKNOWLEDGEMENT, sizeof ACKNOWLEDGEMENT, &count, nullptr));
}

void dropMessage(const std::wstring& channelName, const std::vector<std::uint8_t>& message, os::DWORD waitMs) {
    const std::wstring path = PIPE_PREFIX + channelName;
    // If no instance is free within waitMs, nothing is sent and nothing is reported.
    if (!os::WaitNamedPipeW(path.c_str(), waitMs)) return;
    os::UniqueKernelHandle pipe(
        os::CreateFileW(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING, 0, nullptr));
    os::DWORD count = 0;
    if (pipe) os::WriteFile(pipe.get(), message.data(), static_cast<os::DWORD>(message.size()), &count, nullptr);
}

}  // namespace agent
