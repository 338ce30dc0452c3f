/*
 * Checks the Base64 helpers and the lower-case hex writer. Each vector is both encoded and decoded
 * back, so every case tests both directions. Encoded text is broken into lines and ends with a
 * line feed, and the decoder ignores whitespace.
 */
#include "utility/Base64.h"

#include <gtest/gtest.h>

#include "utility/HexText.h"

namespace {

struct Base64Vector {
    std::string bytes;
    std::string encoded;  // as the enciphered texts carry it: with its closing line feed
};

// RFC 4648, section 10.
const Base64Vector RFC4648_VECTORS[] = {
    {"f", "Zg==\n"}, {"fo", "Zm8=\n"}, {"foo", "Zm9v\n"}, {"foob", "Zm9vYg==\n"}, {"fooba", "Zm9vYmE=\n"}, {"foobar", "Zm9vYmFy\n"},
};

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    for (const Base64Vector& vector : RFC4648_VECTORS) {
        EXPECT_EQ(vq::encodeBase64Lines(vector.bytes), vector.encoded);
        EXPECT_EQ(vq::decodeBase64(vector.encoded), vector.bytes);
    }
    EXPECT_EQ(vq::encodeBase64Lines(""), "");
    EXPECT_EQ(vq::decodeBase64(""), "");
}

// 57 bytes is the most that fits in 76 characters (57 / 3 * 4). A break after 64 characters gives
// 76 characters plus two line feeds, one at index 64 and one at the end.
TEST(Base64, BreaksLinesAfterSixtyFourCharacters) {
    // 57 bytes make 76 characters: one full line of 64 and one of 12.
    std::string bytes;
    // Multiplying by 37 and truncating to char spreads the values, so bytes with the high bit set
    // are included.
    for (int i = 0; i < 57; ++i) bytes.push_back(static_cast<char>(i * 37));
    const std::string encoded = vq::encodeBase64Lines(bytes);
    ASSERT_EQ(encoded.size(), 76u + 2u);
    EXPECT_EQ(encoded[64], '\n');
    EXPECT_EQ(encoded.back(), '\n');
    EXPECT_EQ(vq::decodeBase64(encoded), bytes);
}

// Carriage returns, tabs and spaces are dropped anywhere, even inside a four-character group. Text
// made only of whitespace decodes to empty.
TEST(Base64, DecodingSkipsLineBreaksAndSpaces) {
    EXPECT_EQ(vq::decodeBase64("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(vq::decodeBase64("  Zm 9v\tYm Fy \n"), "foobar");
    EXPECT_EQ(vq::decodeBase64(" \r\n\t"), "");
}

TEST(HexText, WritesTwoLowerCaseDigitsPerByte) {
    const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF, 0x5C};
    EXPECT_EQ(vq::toLowerHex(bytes, sizeof bytes), L"000fa0ff5c");
    EXPECT_EQ(vq::toLowerHex(bytes, 0), L"");
}

}  // namespace
