/*
 * Turns bytes into lowercase hex, two digits per byte with the high nibble first, so the byte 0xA7
 * gives "a7".
 */
#include "utility/HexText.h"

namespace vq {

std::wstring toLowerHex(const unsigned char* bytes, std::size_t count) {
    static constexpr wchar_t DIGITS[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(DIGITS[bytes[i] >> 4]);
        text.push_back(DIGITS[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace vq
