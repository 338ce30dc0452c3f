#pragma once
// Writes resources in the binary forms Windows keeps them in: a version resource (VS_VERSIONINFO),
// an icon group made of an icon file's images, and the resource section that holds them, laid out
// as a linker lays out a PE image's ".rsrc" section. The layer's resource compiler makes the
// section a program of the machine carries with it; tests make PE images with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace os::resources {

constexpr std::uint16_t RT_ICON = 3;
constexpr std::uint16_t RT_GROUP_ICON = 14;
constexpr std::uint16_t RT_VERSION = 16;
constexpr std::uint16_t LANGUAGE_ENGLISH_US = 0x409;
constexpr std::uint16_t CODE_PAGE_UNICODE = 1200;

// The four parts of a version number, most significant first (9.0.0.979).
using VersionNumber = std::uint16_t[4];

// One string table of a version resource and its entry in the translation table.
struct VersionStringTable {
    std::uint16_t language;
    std::uint16_t codePage;
    std::vector<std::pair<std::wstring, std::wstring>> values;  // name, text
};

// The bytes of a VS_VERSIONINFO resource: fixed file information with the file's and the product's
// version numbers, a StringFileInfo with the tables in order, and a VarFileInfo whose Translation
// lists them in the same order.
std::string versionResource(const VersionNumber& fileVersion, const VersionNumber& productVersion,
                            const std::vector<VersionStringTable>& tables);

// Little-endian words written over the bytes of `out` at `at`, as every field of these forms is kept.
void put16(std::string& out, std::size_t at, std::uint32_t value);
void put32(std::string& out, std::size_t at, std::uint32_t value);

// One resource: its type, its id and its language, and its bytes.
struct Resource {
    std::uint16_t type;
    std::uint16_t id;
    std::uint16_t language;
    std::string bytes;
};

// An icon file's images as RT_ICON resources numbered from `firstId`, and the RT_GROUP_ICON
// resource `groupId` that lists them; false when `iconFile` is not an icon file whose images it
// holds whole.
bool iconGroup(const std::string& iconFile, std::uint16_t groupId, std::uint16_t firstId, std::uint16_t language,
               std::vector<Resource>& out);

// The resource section holding `resources`: the directory of types, ids and languages in ascending
// order, the data entries, then the data, each on a 4-byte boundary. The data entries give the data's
// places as the section's address `sectionAddress` plus their offsets in it.
std::string resourceSection(std::vector<Resource> resources, std::uint32_t sectionAddress);

}  // namespace os::resources
