#include "ProductRegistry.h"

#include <gtest/gtest.h>

#include "os/Registry.h"
#include "os/Text.h"

namespace watchertest {

namespace {

constexpr const wchar_t* AGENT_PARAMETERS_KEY = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
constexpr std::uint32_t NO_VALUE = 0xDEAD;

void setText(const wchar_t* keyPath, const wchar_t* name, const std::wstring& text) {
    os::HKEY key = nullptr;
    ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                                  os::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const std::string data = os::toUtf16le(text + L'\0');
    EXPECT_EQ(os::RegSetValueExW(key, name, 0, os::REG_SZ, reinterpret_cast<const os::BYTE*>(data.data()),
                                 static_cast<os::DWORD>(data.size())),
              0);
    os::RegCloseKey(key);
}

}  // namespace

void setAppDataDirectory(const std::wstring& folder) { setText(DEFAULT_PRODUCT_KEY, L"AppDataDirectory", folder); }

void setProductIdentity(const std::wstring& companyName, const std::wstring& productName,
                        const std::wstring& applicationName) {
    setText(AGENT_PARAMETERS_KEY, L"CompanyName", companyName);
    setText(AGENT_PARAMETERS_KEY, L"ProductName", productName);
    setText(AGENT_PARAMETERS_KEY, L"ApplicationName", applicationName);
}

std::uint32_t readUiDword(const wchar_t* name, const std::wstring& productKey) {
    os::HKEY key = nullptr;
    const std::wstring uiKey = productKey + L"\\Ui";
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, uiKey.c_str(), 0, os::KEY_QUERY_VALUE, &key) != 0) return NO_VALUE;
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
