/*
 * Reads the shutdown digest from the protected subkey of the agent's parameters key on the
 * machine, and accepts only a REG_SZ of exactly SHUTDOWN_DIGEST_LENGTH lower-case hex digits. Each
 * failure writes its reason to the tray log and returns false, leaving `digest` as it was.
 */
#include "ShutdownDigest.h"

#include <cstdint>
#include <vector>

#include "TrayLog.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "platform/AgentParameters.h"

namespace tray {

namespace {

constexpr std::size_t UTF16_UNIT_BYTES = 2;

bool isDigest(const std::wstring& text) {
    if (text.size() != SHUTDOWN_DIGEST_LENGTH) return false;
    // Upper-case hex digits are refused as well.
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
    // The registry keeps text as UTF-16: room for the digest and its terminator, and one character
    // more to tell a longer text.
    std::vector<os::BYTE> bytes((SHUTDOWN_DIGEST_LENGTH + 2) * UTF16_UNIT_BYTES, 0);
    os::DWORD type = 0;
    os::DWORD size = static_cast<os::DWORD>(bytes.size());
    status = os::RegQueryValueExW(key.get(), SHUTDOWN_DIGEST_VALUE, nullptr, &type, bytes.data(), &size);
    if (status != os::ERROR_SUCCESS && status != os::ERROR_MORE_DATA) {
        refuse(L"it cannot be read (error " + std::to_wstring(status) + L").");
        return false;
    }
    // On success `size` counts only the bytes written. ERROR_MORE_DATA means the stored text is
    // longer than the buffer, so that case is refused below.
    const std::wstring text = os::fromUtf16le(bytes.data(), status == os::ERROR_SUCCESS ? size : bytes.size());
    // Cuts the text at its first terminator, so a value stored with its null gives exactly the
    // digest.
    const std::wstring value = text.substr(0, text.find(L'\0'));
    if (status == os::ERROR_MORE_DATA || type != os::REG_SZ || !isDigest(value)) {
        refuse(L"it is not 40 lower-case hexadecimal digits.");
        return false;
    }
    digest = value;
    return true;
}

}  // namespace tray
