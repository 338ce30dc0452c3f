#pragma once
// The tray's shutdown authorisation as the product's setup stores it beside the agent service: the
// lower-case SHA-1 of the agent's shutdown password as "ShutdownDigest" under the service's
// "Parameters\Protected" key, a key only the system account and administrators may open.
#include <string>

namespace testsupport {

constexpr const wchar_t* ADMINISTRATORS_ONLY_DESCRIPTOR = L"D:(A;;GA;;;SY)(A;;GA;;;BA)";

// Makes the key when it is missing and sets the value (as REG_SZ with its terminator) to `digest`
// as given, so tests can store malformed ones too; throws when the registry refuses.
void storeShutdownDigestValue(const std::wstring& digest, const std::wstring& serviceName = L"KWZTPNAgent");
// The digest of `password`, as the stand-in's set-shutdown-password takes it.
void storeShutdownDigest(const std::string& password, const std::wstring& serviceName = L"KWZTPNAgent");

}  // namespace testsupport
