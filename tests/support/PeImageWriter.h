#pragma once
// Small PE images for tests: a version resource built from texts, and the smallest 32- or 64-bit
// image that carries one resource in a ".rsrc" section, as a linker lays it out.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One string table of a version resource and its entry in the translation table.
struct VersionStringTable {
    std::uint16_t language;
    std::uint16_t codePage;
    std::vector<std::pair<std::wstring, std::wstring>> values;  // name, text
};

// The bytes of a VS_VERSIONINFO resource: fixed file information, a StringFileInfo with the tables
// in order, and a VarFileInfo whose Translation lists them in the same order.
std::string versionResource(const std::vector<VersionStringTable>& tables);

enum class PeKind { Pe32, Pe32Plus };

constexpr std::uint32_t RT_VERSION_TYPE = 16;
constexpr std::uint32_t RT_ICON_TYPE = 3;

// An image whose resource directory holds `resource` as type `type`, name 1, language 0x409.
std::string peImage(const std::string& resource, PeKind kind, std::uint32_t type = RT_VERSION_TYPE);

}  // namespace testsupport
