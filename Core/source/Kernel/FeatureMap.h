#pragma once
// The process's feature map: the names of the agent's features and the numbers the agent knows them
// by. Shared by every channel of the process.
#include <cstdint>
#include <optional>
#include <string>

namespace vq {

// Adds the feature unless the name is there already (the entry then stays as it is).
void addFeature(const std::wstring& name, std::uint16_t number);
// The number of the feature, the name taken in lower case (C library case mapping).
std::optional<std::uint16_t> findFeature(const std::wstring& name);

}  // namespace vq
