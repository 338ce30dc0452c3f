#pragma once
// The texts a detection or a quarantined item shows where the agent sent none.
#include <cstdint>
#include <string>

#include "os/Types.h"

namespace tray {

constexpr std::uint32_t MSG_UNKNOWN_THREAT = 0x70035;          // for an unnamed threat or type
constexpr std::uint32_t MSG_DEFAULT_DESCRIPTION = 0x70037;     // inserts: the name shown, resource 169
constexpr std::uint32_t MSG_UNKNOWN_THREAT_TYPE = 0x70038;     // a quarantined item's missing type
constexpr std::uint32_t RESOURCE_DESCRIPTION_INSERT = 169;

// Message MSG_DEFAULT_DESCRIPTION about `shownName`, with string RESOURCE_DESCRIPTION_INSERT of the
// shared resource library (empty while it is not loaded).
std::wstring defaultThreatDescription(const std::wstring& shownName, os::HMODULE sharedResources);

}  // namespace tray
