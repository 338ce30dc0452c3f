#pragma once
// The product's machine-wide registry values as the tests set and read them. Kept apart from the
// pipe code: the registry's and the files' headers of the layer each name the generic rights.
#include <cstdint>
#include <string>

namespace watchertest {

void setAppDataDirectory(const std::wstring& folder);
// The REG_DWORD value under the product key's Ui subkey; 0xDEAD when there is none.
std::uint32_t readUiDword(const wchar_t* name);

}  // namespace watchertest
