/*
 * Finds the agent service's Parameters key under the machine's Services key and reads text values
 * from it, either for a named service or for the one getAgentServiceName gives.
 */
#include "platform/AgentParameters.h"

#include <algorithm>

#include "os/Errors.h"
#include "platform/ProductIdentity.h"
#include "platform/RegistryAccess.h"

namespace vq {

namespace {

constexpr const wchar_t* SERVICES_KEY = L"SYSTEM\\CurrentControlSet\\Services\\";
constexpr const wchar_t* PARAMETERS_SUBKEY = L"\\Parameters";

bool isPrintableAscii(wchar_t c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

std::wstring agentParametersKeyPath(const std::wstring& serviceName) {
    // For the service name "Svc" this gives SYSTEM\CurrentControlSet\Services\Svc\Parameters.
    return SERVICES_KEY + serviceName + PARAMETERS_SUBKEY;
}

std::wstring agentParametersKeyPath() { return agentParametersKeyPath(getAgentServiceName()); }

os::LONG openAgentParameters(const std::wstring& serviceName, os::HKEY* key) {
    // The key is opened only for querying values; the caller closes it.
    return os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, agentParametersKeyPath(serviceName).c_str(), 0,
                             os::KEY_QUERY_VALUE, key);
}

os::LONG openAgentParameters(os::HKEY* key) { return openAgentParameters(getAgentServiceName(), key); }

std::optional<std::wstring> readAgentParameterText(const wchar_t* valueName) {
    os::UniqueRegistryKey parameters;
    // Gives nullopt when the key cannot be opened; otherwise readRegistryText decides the result.
    if (openAgentParameters(parameters.out()) != os::ERROR_SUCCESS) return std::nullopt;
    return readRegistryText(parameters.get(), valueName);
}

std::optional<std::wstring> readAgentParameterSecret(const wchar_t* valueName) {
    std::optional<std::wstring> text = readAgentParameterText(valueName);
    // A value is accepted only when it is non-empty and every character is in 0x20..0x7E; a single
    // tab or non-ASCII letter rejects the whole value.
    if (!text || text->empty() || !std::all_of(text->begin(), text->end(), isPrintableAscii)) return std::nullopt;
    return text;
}

}  // namespace vq
