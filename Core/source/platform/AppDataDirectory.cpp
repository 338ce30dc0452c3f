#include "os/Errors.h"
#include "platform/FileCalls.h"
#include "platform/PathResolution.h"
#include "platform/ProductIdentity.h"
#include "platform/RegistryAccess.h"
#include "platform/SpecialFolders.h"

namespace vq {

namespace {

// Below the common application-data folder; fixed names, whatever the identity says.
constexpr const wchar_t* FALLBACK_SUBFOLDER = L"\\KWZ TPN\\TPN";

// The folder the product's setup stored, resolved; empty when there is none.
std::wstring storedFolder() {
    os::UniqueRegistryKey key;
    if (openRegistryKey(os::HKEY_LOCAL_MACHINE, getProductKeyPathForView(), 0, os::KEY_READ, key.out()) !=
        os::ERROR_SUCCESS)
        return std::wstring();
    const std::wstring text = readRegistryText(key.get(), APP_DATA_DIRECTORY_VALUE).value_or(std::wstring());
    StackStringTempl<> resolved;
    return resolveFileName(resolved, StackStringTempl<>(text)) ? resolved.str() : text;
}

}  // namespace

bool getAppDataDirectory(std::wstring& folder) {
    folder = storedFolder();
    if (folder.empty()) {
        const StackStringTempl<> common = getCommonAppDataFolder();
        if (common.empty()) return false;
        folder = common.str() + FALLBACK_SUBFOLDER;
    }
    return fileExists(folder.c_str());
}

}  // namespace vq
