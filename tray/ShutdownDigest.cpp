#include "ShutdownDigest.h"

#include <cstdint>
#include <vector>

#include "TrayLog.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "platform/AgentParameters.h"

namespace tray {

namespace {

bool isDigest(const std::wstring& text) {
    if (text.size() != SHUTDOWN_DIGEST_LENGTH) return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    return true;
}

void refuse(const std::wstring& why) {
    writeTrayLog(L"The shutdown authorisation cannot be used: " + why, __LINE__);
}

}  // namespace

bool readShutdownDigest(std::wstring& digest) {
    const std::wstring path = vq::agentParametersKeyPath() + L"\\" + PROTECTED_PARAMETERS_SUBKEY;
    os::UniqueRegistryKey key;
    os::LONG status = os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, os::KEY_QUERY_VALUE, key.out());
    if (status != os::ERROR_SUCCESS) {
        refuse(L"its key cannot be opened (error " + std::to_wstring(status) + L").");
        return false;
    }
    // Room for the digest and its terminator, and one character more to tell a longer text.
    std::vector<wchar_t> text(SHUTDOWN_DIGEST_LENGTH + 2, L'\0');
    os::DWORD type = 0;
    os::DWORD size = static_cast<os::DWORD>(text.size() * sizeof(wchar_t));
    status = os::RegQueryValueExW(key.get(), SHUTDOWN_DIGEST_VALUE, nullptr, &type,
                                  reinterpret_cast<os::BYTE*>(text.data()), &size);
    if (status != os::ERROR_SUCCESS && status != os::ERROR_MORE_DATA) {
        refuse(L"it cannot be read (error " + std::to_wstring(status) + L").");
        return false;
    }
    const std::wstring value(text.data());
    if (status == os::ERROR_MORE_DATA || type != os::REG_SZ || !isDigest(value)) {
        refuse(L"it is not 40 lower-case hexadecimal digits.");
        return false;
    }
    digest = value;
    return true;
}

}  // namespace tray
