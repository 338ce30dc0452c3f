#pragma once
// Reading the little-endian fields of Windows file formats (PE images, version resources) from
// bytes in memory, whatever the host's byte order.
#include <cstdint>

namespace os::detail {

inline std::uint16_t word(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t dword(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace os::detail
