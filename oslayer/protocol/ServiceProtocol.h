#pragma once
// Pieces of the service control manager's messages that the daemon and its clients both write and
// read (the kinds and their fields are listed in ServiceHandler.cpp).
#include <string>
#include <vector>

#include "os/Services.h"
#include "protocol/Protocol.h"

namespace os::protocol {

// A service's status: its nine fields in the order of SERVICE_STATUS_PROCESS.
inline void writeServiceStatus(MessageWriter& message, const SERVICE_STATUS_PROCESS& status) {
    message.u32(status.dwServiceType).u32(status.dwCurrentState).u32(status.dwControlsAccepted);
    message.u32(status.dwWin32ExitCode).u32(status.dwServiceSpecificExitCode).u32(status.dwCheckPoint);
    message.u32(status.dwWaitHint).u32(status.dwProcessId).u32(status.dwServiceFlags);
}

inline SERVICE_STATUS_PROCESS readServiceStatus(MessageReader& message) {
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = message.u32();
    status.dwCurrentState = message.u32();
    status.dwControlsAccepted = message.u32();
    status.dwWin32ExitCode = message.u32();
    status.dwServiceSpecificExitCode = message.u32();
    status.dwCheckPoint = message.u32();
    status.dwWaitHint = message.u32();
    status.dwProcessId = message.u32();
    status.dwServiceFlags = message.u32();
    return status;
}

// A list of texts: its count, then each text.
inline void writeTexts(MessageWriter& message, const std::vector<std::wstring>& texts) {
    message.u32(static_cast<std::uint32_t>(texts.size()));
    for (const std::wstring& text : texts) message.text(text);
}

inline std::vector<std::wstring> readTexts(MessageReader& message) {
    std::uint32_t count = message.u32();
    std::vector<std::wstring> texts;
    // Not reserved from the count: a count beyond the message ends in a ProtocolError, not in a
    // huge allocation.
    for (std::uint32_t i = 0; i < count; ++i) texts.push_back(message.text());
    return texts;
}

// What the manager answers a dispatcher waiting for its service's next control.
enum class DispatcherOrder : std::uint8_t { Control = 0, Return = 1 };

}  // namespace os::protocol
