#pragma once
// The shutdown authorisation the tray sends, already hashed, with every shutdown command it gives
// the agent: the machine setting "ShutdownDigest", 40 lower-case hexadecimal digits (the SHA-1 of
// the agent's shutdown password), under the agent service's "Parameters\Protected" key. The setup
// makes that key for administrators only, so an ordinary user's tray cannot read it and cannot
// stop the agent. It is read when a shutdown is to be sent and never kept, logged or shown.
#include <string>

namespace tray {

constexpr const wchar_t* PROTECTED_PARAMETERS_SUBKEY = L"Protected";
constexpr const wchar_t* SHUTDOWN_DIGEST_VALUE = L"ShutdownDigest";
constexpr std::size_t SHUTDOWN_DIGEST_LENGTH = 40;

// The digest; false, with a tray-log line saying why (never the value), when the key or value is
// missing, cannot be read by this account, or is not 40 lower-case hexadecimal digits.
bool readShutdownDigest(std::wstring& digest);

}  // namespace tray
