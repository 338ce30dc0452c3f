/*
 * Writes the ShutdownDigest value into the Protected subkey of the agent parameters key.
 * storeShutdownDigestValue creates that key with a security descriptor built from
 * ADMINISTRATORS_ONLY_DESCRIPTOR. storeShutdownDigest first turns the password from UTF-8 into
 * wide text and hashes it with sha1Hex.
 */
#include "support/ShutdownDigestSetting.h"

#include <stdexcept>

#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Security.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/AgentParameters.h"
#include "utility/Sha1.h"

namespace testsupport {

void storeShutdownDigestValue(const std::wstring& digest, const std::wstring& serviceName) {
    os::PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The conversion allocates the descriptor. It is freed with LocalFree once RegCreateKeyExW has
    // used it.
    if (!os::ConvertStringSecurityDescriptorToSecurityDescriptorW(ADMINISTRATORS_ONLY_DESCRIPTOR, os::SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
        throw std::runtime_error("no descriptor: error " + std::to_string(os::GetLastError()));
    // The descriptor applies only if the call creates the key; an existing key keeps its own
    // security.
    os::SECURITY_ATTRIBUTES attributes{sizeof(os::SECURITY_ATTRIBUTES), descriptor, os::FALSE};
    const std::wstring path = vq::agentParametersKeyPath(serviceName) + L"\\Protected";
    os::UniqueRegistryKey key;
    os::LONG status = os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                          os::REG_OPTION_NON_VOLATILE, os::KEY_ALL_ACCESS, &attributes, key.out(),
                                          nullptr);
    os::LocalFree(descriptor);
    // As the setup stores it: UTF-16 text with its terminator.
    const std::string bytes = os::toUtf16le(digest + L'\0');
    // The value is set only when the key was opened, and a single status carries either failure to
    // the throw below.
    if (status == os::ERROR_SUCCESS)
        status = os::RegSetValueExW(key.get(), L"ShutdownDigest", 0, os::REG_SZ,
                                    reinterpret_cast<const os::BYTE*>(bytes.data()), static_cast<os::DWORD>(bytes.size()));
    if (status != os::ERROR_SUCCESS)
        throw std::runtime_error("cannot store the shutdown digest: error " + std::to_string(status));
}

void storeShutdownDigest(const std::string& password, const std::wstring& serviceName) {
    storeShutdownDigestValue(vq::sha1Hex(os::utf8ToWide(password)), serviceName);
}

}  // namespace testsupport
