/*
 * Percent-encodes text for addresses. The text becomes bytes, either UTF-8 or the low byte of each
 * character. Every byte except ASCII letters and digits is written as "%XX", and the result is
 * widened back. For the encoded-URL message it is then put into that message.
 */
#include "foundation/UrlEncoding.h"

#include <new>

#include "foundation/TextShapes.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"
#include "utility/StringConversion.h"

namespace tray {

namespace {

constexpr std::size_t MOST_ENCODED_CHARACTERS = 1500;
// Upper-case hexadecimal digits, indexed by each half of a byte.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::optional<std::string> urlEncodeBytes(const std::string& bytes) {
    try {
        std::string out;
        out.reserve(bytes.size() + 1);
        for (unsigned char c : bytes) {
            if (keptAsIs(c)) {
                out += static_cast<char>(c);
            } else {
                out += '%';
                // A space (0x20) gives "2" from its high half and "0" from its low half, so "%20";
                // byte 0xE9 gives "%E9".
                out += HEX_DIGITS[c >> 4];
                out += HEX_DIGITS[c & 0x0F];
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::wstring urlEncodeText(const std::wstring& text, bool utf8) {
    const std::optional<std::string> encoded = urlEncodeBytes(utf8 ? vq::toUtf8(text) : wideToNarrowTruncate(text));
    return encoded ? vq::widenBytes(*encoded) : std::wstring();
}

std::wstring formatUrlWithEncodedText(const std::wstring& text) {
    const std::wstring tail =
        text.size() > MOST_ENCODED_CHARACTERS ? text.substr(text.size() - MOST_ENCODED_CHARACTERS) : text;
    const std::wstring encoded = urlEncodeText(tail, true);
    return formatMessageText(MSG_ENCODED_URL, {encoded});
}

}  // namespace tray
