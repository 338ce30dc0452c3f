#include "ProductRegistry.h"

#include <gtest/gtest.h>

#include "os/Registry.h"
#include "os/Text.h"

namespace watchertest {

namespace {

constexpr const wchar_t* PRODUCT_KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";
constexpr const wchar_t* UI_KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui";
constexpr std::uint32_t NO_VALUE = 0xDEAD;

}  // namespace

void setAppDataDirectory(const std::wstring& folder) {
    os::HKEY key = nullptr;
    ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, PRODUCT_KEY, 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                                  os::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::string data = os::toUtf16le(folder + L'\0');
    EXPECT_EQ(os::RegSetValueExW(key, L"AppDataDirectory", 0, os::REG_SZ,
                                 reinterpret_cast<const os::BYTE*>(data.data()), static_cast<os::DWORD>(data.size())),
              0);
    os::RegCloseKey(key);
}

std::uint32_t readUiDword(const wchar_t* name) {
    os::HKEY key = nullptr;
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, UI_KEY, 0, os::KEY_QUERY_VALUE, &key) != 0) return NO_VALUE;
    std::uint32_t value = NO_VALUE;
    os::DWORD size = sizeof value;
    os::DWORD type = 0;
    if (os::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<os::BYTE*>(&value), &size) != 0 ||
        type != os::REG_DWORD)
        value = NO_VALUE;
    os::RegCloseKey(key);
    return value;
}

}  // namespace watchertest
