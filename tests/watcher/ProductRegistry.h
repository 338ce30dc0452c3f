#pragma once
// The product's machine-wide registry values as the tests set and read them. Kept apart from the
// pipe code: the registry's and the files' headers of the layer each name the generic rights.
#include <cstdint>
#include <string>

namespace watchertest {

constexpr const wchar_t* DEFAULT_PRODUCT_KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";

void setAppDataDirectory(const std::wstring& folder);
// Stores a product identity as the setup does, with the agent service's parameters.
void setProductIdentity(const std::wstring& companyName, const std::wstring& productName,
                        const std::wstring& applicationName);
// The REG_DWORD value under the product key's Ui subkey; 0xDEAD when there is none.
std::uint32_t readUiDword(const wchar_t* name, const std::wstring& productKey = DEFAULT_PRODUCT_KEY);

}  // namespace watchertest
