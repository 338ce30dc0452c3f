/*
 * Checks the URL encoding of bytes and of wide text, and the support address built from the last
 * 1500 characters of a text.
 */
#include "foundation/UrlEncoding.h"

#include <gtest/gtest.h>

#include "tray/foundation/SampleTexts.h"

namespace {

TEST(UrlEncoding, KeepsLettersAndDigitsAndEscapesEveryOtherByte) {
    struct Case {
        std::string bytes;
        std::string encoded;
    };
    // Only ASCII letters and digits pass; even - _ . ~ are escaped, with upper-case hex digits.
    // Empty input still yields a value.
    for (const Case& c : {Case{"AZaz09", "AZaz09"}, Case{"a b", "a%20b"}, Case{"a/b", "a%2Fb"},
                          Case{"-_.~%", "%2D%5F%2E%7E%25"}, Case{"\xC3\xA9", "%C3%A9"},
                          Case{"\xE2\x82\xAC", "%E2%82%AC"}, Case{std::string("\0\xff", 2), "%00%FF"},
                          Case{"", ""}}) {
        SCOPED_TRACE(c.encoded);
        const std::optional<std::string> encoded = tray::urlEncodeBytes(c.bytes);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, c.encoded);
    }
}

TEST(UrlEncoding, EncodesATextAsUtf8OrAsTheLowByteOfEachCharacter) {
    // With true the text goes out as UTF-8 bytes (é is C3 A9); with false each character keeps its
    // low byte, so é gives E9 and € gives AC.
    EXPECT_EQ(tray::urlEncodeText(L"caf\u00e9 \u20ac", true), L"caf%C3%A9%20%E2%82%AC");
    EXPECT_EQ(tray::urlEncodeText(L"caf\u00e9 \u20ac", false), L"caf%E9%20%AC");
}

TEST(UrlEncoding, TheSupportAddressCarriesOnlyTheLast1500Characters) {
    traytest::SampleTexts texts;
    const std::wstring text = std::wstring(500, L'a') + std::wstring(1500, L'b');
    // 500 a's and 1500 b's: the first 500 characters are dropped before encoding.
    EXPECT_EQ(tray::formatUrlWithEncodedText(text),
              L"https://www.kwz.example/support?text=" + std::wstring(1500, L'b'));
    const std::wstring exact = L"x y" + std::wstring(1497, L'c');
    // Exactly 1500 characters are kept whole; the limit counts characters before escaping, so the
    // encoded query is longer.
    EXPECT_EQ(tray::formatUrlWithEncodedText(exact),
              L"https://www.kwz.example/support?text=x%20y" + std::wstring(1497, L'c'));
}

}  // namespace
