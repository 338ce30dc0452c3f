#pragma once
// Texts from the version resource of a program file.
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

// Loads the file's whole version resource into `block`; false when the file has none.
bool loadFileVersionInfo(const std::wstring& path, std::vector<unsigned char>& block);

// Appends the value `name` of the string table for (language, code page) to `text`; false when the
// block has no such value.
bool getFileVersionValue(const std::vector<unsigned char>& block, std::uint16_t language, std::uint16_t codePage,
                         const std::wstring& name, std::wstring& text);

// Appends the file's "CompanyName" and "FileDescription" of every translation, in the order of the
// translation table, to the two texts; true when the file has a version resource with a
// translation table.
bool getFileCompanyAndDescription(const std::wstring& path, std::wstring& company, std::wstring& description);

}  // namespace vq
