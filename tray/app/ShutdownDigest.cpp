/*
 * Reads the shutdown digest from the agent's protected parameters key under HKEY_LOCAL_MACHINE. It
 * accepts the value only when it is exactly 40 lower-case hexadecimal digits. Each refusal writes
 * a tray-log line with the reason, never the value, and leaves the output untouched.
 */
#include "app/ShutdownDigest.h"

#include <cstdint>
#include <optional>

#include "foundation/TrayLog.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "platform/AgentParameters.h"
#include "platform/RegistryAccess.h"

namespace tray {

namespace {

// Upper-case digits are rejected, so "A" fails where "a" passes. The length is checked first, so a
// text of the wrong length is never scanned.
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
    // The key is opened with KEY_QUERY_VALUE only; an account without read rights fails here, and
    // the registry status is logged as a number.
    os::LONG status = os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, os::KEY_QUERY_VALUE, key.out());
    if (status != os::ERROR_SUCCESS) {
        refuse(L"its key cannot be opened (error " + std::to_wstring(status) + L").");
        return false;
    }
    // The setup stores the value as every REG_SZ is stored: UTF-16 text with its terminator.
    const std::optional<std::wstring> value = vq::readRegistryText(key.get(), SHUTDOWN_DIGEST_VALUE);
    if (!value) {
        refuse(L"it cannot be read as a text.");
        return false;
    }
    if (!isDigest(*value)) {
        refuse(L"it is not 40 lower-case hexadecimal digits.");
        return false;
    }
    // The output is written only after every check has passed.
    digest = *value;
    return true;
}

}  // namespace tray
