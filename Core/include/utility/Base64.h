#pragma once
// Base64 (standard alphabet, "=" padding) as the enciphered texts and files carry it.
#include <string>

namespace vq {

// Line layout of the enciphered texts: a line feed after every 64 characters and after the last
// line; no bytes give the empty text.
std::string encodeBase64Lines(const std::string& bytes);

// Characters outside the base64 alphabet (line breaks, spaces) are skipped, so any line layout
// decodes.
std::string decodeBase64(const std::string& text);

}  // namespace vq
