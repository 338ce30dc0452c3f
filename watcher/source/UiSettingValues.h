#pragma once
// The registry writes the watcher makes for the tray program: only the tray program's machine-wide
// settings under HKEY_LOCAL_MACHINE\<product key>\Ui, each value with its own type. Everything else,
// the product key itself included (it holds where the product keeps its data), is refused with 31.
#include <cstdint>
#include <string>

namespace watcher {

// Sets the value (or deletes it when `deleteFlag` is 1; a missing value counts as deleted),
// creating the key when it cannot be opened, and flushes it after a set. The result is 0, 31 for a
// refused request, or the registry's error code.
std::uint32_t writeUiSettingValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& valueName,
                                  std::uint32_t valueType, std::uint32_t dataBytes, const std::uint8_t* data,
                                  std::uint32_t deleteFlag);

}  // namespace watcher
