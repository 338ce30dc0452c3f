/*
 * Writes the product's string values into the machine hive through the registry test support and
 * reads back one DWORD from the product key's Ui subkey. Tests use it to set up what the watcher
 * reads and to check what it stores.
 */
#include "ProductRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "oslayer/RegistryTestSupport.h"

namespace watchertest {

namespace {

constexpr const wchar_t* AGENT_PARAMETERS_KEY = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
// readUiDword returns this for any value it cannot read as a DWORD, so tests compare against it to
// prove a value is absent.
constexpr std::uint32_t NO_VALUE = 0xDEAD;

void setText(const wchar_t* keyPath, const wchar_t* name, const std::wstring& text) {
    // An ASSERT in a void helper only leaves the helper; any nonzero write status still fails the
    // calling test.
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, keyPath, name, os::REG_SZ, registrytest::sz(text)), 0);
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
    const auto [status, value] = registrytest::read(os::HKEY_LOCAL_MACHINE, productKey + L"\\Ui", name);
    std::uint32_t number = NO_VALUE;
    // A missing value, a value of another type, or data other than exactly four bytes all keep the
    // sentinel, so a wrongly typed value reads like an absent one.
    if (status == 0 && value.type == os::REG_DWORD && value.data.size() == sizeof number)
        std::memcpy(&number, value.data.data(), sizeof number);
    return number;
}

}  // namespace watchertest
