#pragma once
// Digests as text.
#include <cstddef>
#include <string>

namespace vq {

// Two lower-case hexadecimal digits per byte, in byte order ("0f" for 15).
std::wstring toLowerHex(const unsigned char* bytes, std::size_t count);

}  // namespace vq
