#pragma once
// The agent's side of the user-interface channel: per message it connects to the tray program's
// pipe "\\.\pipe\" + channel name, writes the packed message, reads the tray's acknowledgement "OK"
// (four bytes of UTF-16LE) and answers with its own.
#include <cstdint>
#include <string>
#include <vector>

#include "os/Types.h"

namespace agent {

// 0 when the message went over and both acknowledgements were exchanged; otherwise the Win32 code
// of the step that failed (ERROR_INVALID_DATA, 13, for a wrong acknowledgement).
os::DWORD deliverMessage(const std::wstring& channelName, const std::vector<std::uint8_t>& message);

// Writes `message` to the pipe when it takes a client within `waitMs`, and goes without waiting for
// the acknowledgement: a server's own way to wake its reader, which may have gone meanwhile.
void dropMessage(const std::wstring& channelName, const std::vector<std::uint8_t>& message, os::DWORD waitMs);

}  // namespace agent
