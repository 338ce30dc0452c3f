#pragma once
// Reads a command the agent received into a JSON object for the test that scripts the stand-in:
// {"type", "version", "sender", "name", "fields": [in wire order], "hex": the whole command}.
// Commands of an unknown type or version, or that do not read whole, give "name": null and no
// fields.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent {

nlohmann::json decodeCommand(const std::vector<std::uint8_t>& bytes);

// Lower-case hexadecimal, two digits per byte, and back (nothing for text that is not such hex).
std::string toHex(const std::vector<std::uint8_t>& bytes);
bool fromHex(const std::string& text, std::vector<std::uint8_t>& bytes);

}  // namespace agent
