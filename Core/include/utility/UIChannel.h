#pragma once
// The tray program's user-interface channel: the pipe on which the agent delivers its messages, the
// name the tray gives the agent for it, and a mutex that serialises the start-up, registration and
// exit code working on the channel. The reader thread reads through pipe() without the mutex.
#include <cstdint>
#include <string>

#include "os/System.h"
#include "utility/NamedPipe.h"

namespace vq {

constexpr os::DWORD UI_CHANNEL_CLIENT_FLAGS = os::SECURITY_SQOS_PRESENT | os::SECURITY_ANONYMOUS;
constexpr os::DWORD UI_CHANNEL_MUTEX_WAIT_MS = 3000;

class UIChannel {
public:
    // byteWaitPolls: the pipe's poll budget (NamedPipe).
    explicit UIChannel(std::uint32_t byteWaitPolls = BYTE_WAIT_MAX_POLLS);
    UIChannel(const UIChannel&) = delete;
    UIChannel& operator=(const UIChannel&) = delete;

    // Each operation waits at most UI_CHANNEL_MUTEX_WAIT_MS for the channel's mutex and returns
    // false, doing nothing, when it does not get it.
    bool setName(const std::wstring& name);
    bool getName(std::wstring& out);
    // The server end "\\.\pipe\" + name; false when the name is empty or the pipe cannot be made.
    bool createServer();
    // Connects to the server end as a client, as the tray program does once at exit to wake its own
    // reader; false when the name is empty or the pipe cannot be opened.
    bool openClient();
    bool close();

    NamedPipe& pipe() { return pipe_; }

private:
    std::wstring path() const { return PIPE_PATH_PREFIX + name_; }

    // Members go in reverse order: the mutex is closed first, then the pipe.
    NamedPipe pipe_;
    std::wstring name_;
    os::UniqueKernelHandle mutex_;
};

}  // namespace vq
