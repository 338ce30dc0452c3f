#pragma once
// Small PE images for tests: a version resource built from texts, and the smallest 32- or 64-bit
// image that carries one resource in a ".rsrc" section, as a linker lays it out. The resources are
// written by the layer's resource writer, which makes the machine's programs' resource sections.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ResourceWriter.h"

namespace testsupport {

using os::resources::VersionStringTable;

// The bytes of a VS_VERSIONINFO resource of version 0.0.0.0 (ResourceWriter.h).
std::string versionResource(const std::vector<VersionStringTable>& tables);

enum class PeKind { Pe32, Pe32Plus };

constexpr std::uint16_t RT_VERSION_TYPE = os::resources::RT_VERSION;
constexpr std::uint16_t RT_ICON_TYPE = os::resources::RT_ICON;

// An image whose resource directory holds `resource` as type `type`, name 1, language 0x409.
std::string peImage(const std::string& resource, PeKind kind, std::uint16_t type = RT_VERSION_TYPE);

}  // namespace testsupport
