/*
 * Checks the text conversions between wide strings, UTF-8, narrow text in the C locale and raw
 * bytes, plus upper-casing and decimal formatting. Each test converts known inputs and compares
 * with literal expected values. Edge cases covered are long texts, empty and null input, invalid
 * bytes, and characters that do not fit a byte.
 */
#include "utility/StringConversion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The characters take one, two, two, three and four UTF-8 bytes, covering every encoded length.
// U+1F600 is stored as one wchar_t.
const std::wstring NON_ASCII = {L'A', wchar_t(0xE9), wchar_t(0x416), wchar_t(0x20AC), wchar_t(0x1F600)};
const std::string NON_ASCII_UTF8 = "A\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(Utf8Conversion, ConvertsNonAsciiBothWays) {
    EXPECT_EQ(vq::utf8ToWide(NON_ASCII_UTF8), NON_ASCII);
    EXPECT_EQ(vq::wideToUtf8(NON_ASCII), NON_ASCII_UTF8);
    // Both the std::wstring overload and the pointer overload must give the same bytes.
    EXPECT_EQ(vq::wideToUtf8(NON_ASCII.c_str()), NON_ASCII_UTF8);
    EXPECT_EQ(vq::toUtf8(NON_ASCII), NON_ASCII_UTF8);
}

TEST(Utf8Conversion, TextsLongerThanTheStackBufferConvertWhole) {
    std::string utf8;
    std::wstring wide;
    for (int i = 0; i < 600; ++i) {
        utf8 += "\xC3\xA9";  // 1200 bytes: past the 512-unit wide buffer
        wide += wchar_t(0xE9);
    }
    EXPECT_EQ(vq::utf8ToWide(utf8), wide);

    std::wstring longWide;
    std::string longUtf8;
    for (int i = 0; i < 700; ++i) {
        longWide += wchar_t(0x20AC);  // 2100 bytes: past the 2048-byte narrow buffer
        longUtf8 += "\xE2\x82\xAC";
    }
    EXPECT_EQ(vq::wideToUtf8(longWide), longUtf8);
}

TEST(Utf8Conversion, EmptyAndNullGiveEmptyText) {
    EXPECT_EQ(vq::utf8ToWide(""), L"");
    EXPECT_EQ(vq::wideToUtf8(std::wstring()), "");
    // A null pointer is taken as empty text rather than read.
    EXPECT_EQ(vq::wideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(Utf8Conversion, InvalidInputIsReplacedNotRejected) {
    // The stray byte 0xFF becomes one U+FFFD and the characters around it are kept, so conversion
    // never fails.
    EXPECT_EQ(vq::utf8ToWide("a\xFF" "b"), (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
}

TEST(NarrowConversion, CLocaleMapsBytesAsLatin1) {
    // In the C locale each byte maps to the code point of the same value, so 0xE9 becomes U+00E9.
    EXPECT_EQ(vq::narrowToWide("caf\xE9 \xFF"), (std::wstring{L'c', L'a', L'f', wchar_t(0xE9), L' ', wchar_t(0xFF)}));
    EXPECT_EQ(vq::wideToNarrow(std::wstring{L'c', wchar_t(0xE9), wchar_t(0xFF)}), "c\xE9\xFF");
}

TEST(NarrowConversion, CharacterAbove255GivesEmptyTextButNarrowBytesKeepsLowBytes) {
    std::wstring text = {L'a', wchar_t(0x141), wchar_t(0x20AC), L'z'};
    // One character above 255 empties the whole result. narrowBytes instead keeps each low byte:
    // 0x141 gives 0x41 ("A") and 0x20AC gives 0xAC.
    EXPECT_EQ(vq::wideToNarrow(text), "");
    EXPECT_EQ(vq::narrowBytes(text), std::string("a\x41\xAC" "z"));
}

TEST(ByteConversion, WidenAndNarrowAreExactInverseForEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::wstring wide = vq::widenBytes(all);
    ASSERT_EQ(wide.size(), 256u);
    // Byte 0x80 widens to U+0080, with no code page mapping between them.
    EXPECT_EQ(wide[0x80], wchar_t(0x80));
    EXPECT_EQ(vq::narrowBytes(wide), all);
}

// Only a to z are folded. U+00E9 passes unchanged.
TEST(ToUpper, FoldsAsciiOnlyAsTheCLocaleDoes) {
    std::wstring text = {L'a', L'Z', L'1', wchar_t(0xE9), L'q'};
    vq::toUpper(text);
    EXPECT_EQ(text, (std::wstring{L'A', L'Z', L'1', wchar_t(0xE9), L'Q'}));
}

TEST(ToWString, DecimalTextOfEachWidth) {
    // Unsigned 32-bit values above the signed range print as unsigned: 0xE0002001 is 3758104577.
    EXPECT_EQ(vq::toWString(std::uint32_t(0xE0002001)), L"3758104577");
    EXPECT_EQ(vq::toWString(std::uint32_t(0xC0000003)), L"3221225475");
    EXPECT_EQ(vq::toWString(std::int32_t(-536862719)), L"-536862719");
    EXPECT_EQ(vq::toWString(std::int64_t(-5)), L"-5");
    EXPECT_EQ(vq::toWString(std::uint64_t(18446744073709551615ull)), L"18446744073709551615");
    EXPECT_EQ(vq::toWString(std::uint32_t(1234567)), L"1234567");  // no grouping
}

TEST(AppendDecimal, AppendsWithoutLeadingZerosAsToWStringWrites) {
    // The values cover zero, one to three digits, and the largest 32-bit and 64-bit values.
    for (std::uint64_t value : {0ull, 7ull, 70ull, 999ull, 4294967295ull, 18446744073709551615ull}) {
        std::wstring text = L"n=";
        vq::appendDecimal(text, value);
        EXPECT_EQ(text, L"n=" + vq::toWString(value));
    }
}

}  // namespace
