#pragma once
// Builds the agent's messages from the JSON form that scripts, rules and scenario files write:
//
//   {"message": "MalwareDetectedMsgStruct", "fields": [7, 0, "C:\\TEMP\\DROPPER.EXE", ...]}
//   {"hex": "3175000009..."}   (a message already packed)
//
// "message" is the class's name (every class the agent sends to the user interface); "fields" are
// the message's fields after its header in wire order, the status byte of a family member left out
// (the class says it): numbers as JSON numbers, texts as strings, a list as an array with one array
// of fields per element, a raw data block as hex text. Fields left out at the end keep the class's
// defaults (numbers 0, texts empty).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent {

// The packed message of `form`; false, with `problem` saying why, when it cannot be built.
bool encodeMessage(const nlohmann::json& form, std::vector<std::uint8_t>& bytes, std::string& problem);

// The names of the classes encodeMessage builds.
std::vector<std::string> messageClassNames();

}  // namespace agent
