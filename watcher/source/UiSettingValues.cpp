#include "UiSettingValues.h"

#include <algorithm>

#include "Kernel/WatcherPipe.h"
#include "Kernel/WatcherProtocol.h"
#include "UI/UiSettings.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"

namespace watcher {

namespace {

using namespace vq::watcher;
using vq::UiSettings;

// The tray program's machine-wide settings below its Ui key, the only values this service writes.
struct UiSettingValue {
    const wchar_t* name;
    os::DWORD type;
};
constexpr UiSettingValue UI_SETTING_VALUES[] = {
    {UiSettings::AUTO_REMOVE_MALWARE, os::REG_DWORD},
    {UiSettings::SHOW_SAVE_YOUR_DOCUMENTS, os::REG_DWORD},
    {UiSettings::AUTO_SUBMISSIONS, os::REG_DWORD},
    {UiSettings::AUTO_UPDATE_INTERNAL_CONFIG, os::REG_DWORD},
    {UiSettings::MINIMIZE_ACTIVITY_INDICATORS, os::REG_DWORD},
    {UiSettings::LANGUAGE_LOCALE, os::REG_SZ},
};
constexpr std::uint32_t DWORD_BYTES = 4;

bool isUiSettingValue(const std::wstring& name, std::uint32_t type) {
    return std::any_of(std::begin(UI_SETTING_VALUES), std::end(UI_SETTING_VALUES), [&](const UiSettingValue& value) {
        return value.type == type && os::equalsNoCase(name, value.name);
    });
}

bool dataFitsType(std::uint32_t type, std::uint32_t dataBytes) {
    return type == os::REG_DWORD ? dataBytes == DWORD_BYTES : dataBytes % 2 == 0;
}

}  // namespace

std::uint32_t writeUiSettingValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& valueName,
                                  std::uint32_t valueType, std::uint32_t dataBytes, const std::uint8_t* data,
                                  std::uint32_t deleteFlag) {
    const bool remove = deleteFlag == DELETE_VALUE;
    // Only the tray program's own settings: its Ui key, its value names with their types, and data
    // of the type's form. The product key itself holds what the other programs rely on.
    if (root != HKEY_LOCAL_MACHINE_VALUE || !os::equalsNoCase(suffix, vq::WatcherPipe::UI_SUBKEY) ||
        !isUiSettingValue(valueName, valueType) || (!remove && !dataFitsType(valueType, dataBytes)))
        return RESULT_FAILED;
    // The key the tray program's settings reader reads: the product key of the identity.
    const std::wstring path = std::wstring(vq::getProductRegistryPath()) + L"\\" + vq::WatcherPipe::UI_SUBKEY;
    os::UniqueRegistryKey key;
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, remove ? os::KEY_SET_VALUE : os::KEY_ALL_ACCESS,
                          key.out()) != 0) {
        const os::LONG created = os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                                     os::REG_OPTION_NON_VOLATILE, os::KEY_ALL_ACCESS, nullptr,
                                                     key.out(), nullptr);
        if (created != 0) return static_cast<std::uint32_t>(created);
    }
    if (remove) {
        const os::LONG deleted = os::RegDeleteValueW(key.get(), valueName.c_str());
        return deleted == static_cast<os::LONG>(os::ERROR_FILE_NOT_FOUND) ? RESULT_SUCCESS
                                                                           : static_cast<std::uint32_t>(deleted);
    }
    const os::LONG set = os::RegSetValueExW(key.get(), valueName.c_str(), 0, valueType, data, dataBytes);
    if (set != 0) return static_cast<std::uint32_t>(set);
    return static_cast<std::uint32_t>(os::RegFlushKey(key.get()));
}

}  // namespace watcher
