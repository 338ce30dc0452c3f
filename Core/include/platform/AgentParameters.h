#pragma once
// Machine-wide settings shared with the agent: values under the agent service's Parameters key,
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<agent service name>\Parameters, which every
// account may read and only administrators write. The product's setup stores the identity there;
// settings that must not be built into the programs (secrets) are read from there too.
#include <optional>
#include <string>

#include "os/Registry.h"

namespace vq {

// The key's path below HKEY_LOCAL_MACHINE, for the agent service the program named
// (setServiceName, platform/ProductIdentity.h) or for the one given.
std::wstring agentParametersKeyPath();
std::wstring agentParametersKeyPath(const std::wstring& serviceName);
// Opens the key for reading values (KEY_QUERY_VALUE, no registry view flag: services are not
// redirected); the registry's status.
os::LONG openAgentParameters(os::HKEY* key);
os::LONG openAgentParameters(const std::wstring& serviceName, os::HKEY* key);

// The text of a REG_SZ value up to its first NUL; nothing when the key or value is missing, cannot
// be read or is of another type.
std::optional<std::wstring> readAgentParameterText(const wchar_t* valueName);
// The same, for a secret an administrator types: nothing as well when the text is empty or holds a
// character that is not printable ASCII (such a value is malformed, and the built-in one holds).
std::optional<std::wstring> readAgentParameterSecret(const wchar_t* valueName);

}  // namespace vq
