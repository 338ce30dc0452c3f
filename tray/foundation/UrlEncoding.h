#pragma once
// Percent-encoding of texts for the addresses the tray opens.
#include <optional>
#include <string>

namespace tray {

// Every byte other than A-Z, a-z and 0-9 written as "%" and two upper-case hexadecimal digits;
// nothing when memory runs out.
std::optional<std::string> urlEncodeBytes(const std::string& bytes);
// The text as UTF-8 (`utf8`) or as the low byte of each character, encoded; empty when memory runs
// out.
std::wstring urlEncodeText(const std::wstring& text, bool utf8);
// Message MSG_ENCODED_URL with the UTF-8 encoding of the text, or of its last 1500 characters when
// it is longer: the address stays within what a browser takes.
std::wstring formatUrlWithEncodedText(const std::wstring& text);

}  // namespace tray
