#pragma once
// SHA-1 of a text, as the command channel hashes a password before enciphering it.
#include <string>

namespace vq {

// The SHA-1 digest of the UTF-8 form of `text` as 40 lower-case hexadecimal digits; the empty text
// when the library offers no SHA-1.
std::wstring sha1Hex(const std::wstring& text);

}  // namespace vq
