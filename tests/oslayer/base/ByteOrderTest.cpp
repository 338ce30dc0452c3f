// Integers as bytes: the known byte sequences of each order and width, both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/ByteOrder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One integer, the width it is stored in, and the bytes expected in little-endian and in
// big-endian order.
struct Case {
    std::uint64_t value;
    std::size_t width;
    Bytes little;
    Bytes big;
};

// The last case has its top bit set, so a loader that sign-extended or dropped the high half would
// not read 0xFFFFFFFF80000001 back.
const Case CASES[] = {
    {0xAB, 1, {0xAB}, {0xAB}},
    {0x1234, 2, {0x34, 0x12}, {0x12, 0x34}},
    {0x12345678, 4, {0x78, 0x56, 0x34, 0x12}, {0x12, 0x34, 0x56, 0x78}},
    {0x0102030405060708, 8, {8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {0xFFFFFFFF80000001, 8, {1, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 1}},
};

// Each case is stored both ways into a buffer of exactly its width and compared with the expected
// bytes, then the expected bytes are loaded and compared with the value.
TEST(ByteOrder, EachWidthInBothOrdersBothWays) {
    for (const Case& c : CASES) {
        Bytes little(c.width);
        Bytes big(c.width);
        os::storeLittleEndian(little.data(), c.value, c.width);
        os::storeBigEndian(big.data(), c.value, c.width);
        EXPECT_EQ(little, c.little) << std::hex << c.value;
        EXPECT_EQ(big, c.big) << std::hex << c.value;
        EXPECT_EQ(os::loadLittleEndian(c.little.data(), c.width), c.value) << std::hex << c.value;
        EXPECT_EQ(os::loadBigEndian(c.big.data(), c.width), c.value) << std::hex << c.value;
    }
}

// The third byte is prefilled with 0xEE so that a store running past the width would show:
// 0x11223344 at width 2 writes 44 33 and leaves the 0xEE.
TEST(ByteOrder, OnlyTheLowBytesOfAWiderValueAreStored) {
    Bytes bytes(3, 0xEE);
    os::storeLittleEndian(bytes.data(), 0x11223344, 2);
    EXPECT_EQ(bytes, (Bytes{0x44, 0x33, 0xEE}));
}

// These overloads take the width from the argument's type: 2 bytes for uint16_t, 4 for int32_t (-2
// becomes FE FF FF FF), 1 for uint8_t, seven bytes in all.
TEST(ByteOrder, FixedWidthIntegersTakeTheirOwnWidthAndSign) {
    std::string bytes;
    os::appendLittleEndian(bytes, std::uint16_t{0xFFFD});
    os::appendLittleEndian(bytes, std::int32_t{-2});
    os::appendLittleEndian(bytes, std::uint8_t{7});
    EXPECT_EQ(bytes, std::string("\xFD\xFF\xFE\xFF\xFF\xFF\x07", 7));
    EXPECT_EQ(os::loadLittleEndian<std::uint16_t>(bytes.data()), 0xFFFDu);
    EXPECT_EQ(os::loadLittleEndian<std::int32_t>(bytes.data() + 2), -2);
    EXPECT_EQ(os::littleEndianBytes(std::uint32_t{0x80000002}), std::string("\x02\x00\x00\x80", 4));

    // Storing int64_t -1 writes eight 0xFF bytes, which read back as unsigned give the all-ones
    // value.
    unsigned char stored[8] = {};
    os::storeLittleEndian(stored, std::int64_t{-1});
    EXPECT_EQ(os::loadLittleEndian<std::uint64_t>(stored), 0xFFFFFFFFFFFFFFFFu);
}

TEST(ByteOrder, WindowsWordsAndDwordsAreLittleEndian) {
    // "MZ" followed by "PE\0\0": loadWord reads 'M' (0x4D) as the low byte, giving 0x5A4D, and
    // loadDword from offset 2 gives 0x00004550.
    const unsigned char header[] = {'M', 'Z', 0x50, 0x45, 0x00, 0x00};
    EXPECT_EQ(os::loadWord(header), 0x5A4Du);
    EXPECT_EQ(os::loadDword(header + 2), 0x00004550u);
}

}  // namespace
