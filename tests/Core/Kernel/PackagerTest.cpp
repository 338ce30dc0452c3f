// The packager's field kinds, the header, and the bounds of reading and writing.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/AgentMessages.h"
#include "Kernel/Container.h"
#include "WireTokens.h"

namespace kerneltest {
namespace {

using vq::FieldKind;
using vq::SerializeMode;

// Fields without a header, so that the bytes are the fields' alone.
class OneNumber : public vq::ElementRecord {
public:
    // A headerless record whose single field kind is chosen at construction, so one class covers
    // every integer kind. serialize returns the bytes counted or moved in the given mode.
    explicit OneNumber(FieldKind kind) : kind_(kind) {}
    std::uint32_t serialize(SerializeMode mode) override {
        return serializeField(mode, value, kind_);
    }
    std::uint64_t value = 0;

private:
    FieldKind kind_;
};

// The floating-point counterpart of OneNumber, holding a double under a chosen kind.
class OneFloat : public vq::ElementRecord {
public:
    explicit OneFloat(FieldKind kind) : kind_(kind) {}
    std::uint32_t serialize(SerializeMode mode) override {
        return serializeField(mode, value, kind_);
    }
    double value = 0;

private:
    FieldKind kind_;
};

// A text under a chosen kind, defaulting to WideText, followed by one u8. The trailing byte shows
// exactly where a reader stops after the text.
class TextThenByte : public vq::ElementRecord {
public:
    explicit TextThenByte(FieldKind kind = FieldKind::WideText) : kind_(kind) {}
    std::uint32_t serialize(SerializeMode mode) override {
        // The two field counts are summed. A kind that does not fit the text adds 0, as
        // FieldKindTest shows.
        std::uint32_t count = serializeField(mode, text, kind_);
        count += serializeField(mode, after);
        return count;
    }
    std::wstring text;
    std::uint8_t after = 0;

private:
    FieldKind kind_;
};

class NarrowText : public vq::ElementRecord {
public:
    // No kind is passed here, so the std::string overload alone decides how the field travels.
    std::uint32_t serialize(SerializeMode mode) override { return serializeField(mode, text); }
    std::string text;
};

class RawBlock : public vq::ElementRecord {
public:
    std::uint32_t serialize(SerializeMode mode) override {
        // RawField pairs the vector with a length held outside the data, as a block following a
        // separate length field in a message would.
        return serializeField(mode, vq::RawField{bytes, length});
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t length = 0;
};

// Calls unpackFrom with true and 0, as every call in these tests does. It returns the bytes
// consumed, or 0 on refusal.
template <class T>
std::uint32_t readFrom(T& object, const Bytes& bytes) {
    return object.unpackFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size()), true, 0);
}

struct NumberCase {
    FieldKind kind;
    std::uint64_t value;
    Bytes wire;
};

class IntegerKindTest : public ::testing::TestWithParam<NumberCase> {};

// Packing must give exactly the expected bytes, and reading must consume all of them and restore
// the value.
TEST_P(IntegerKindTest, TravelsInItsByteOrderAndComesBack) {
    OneNumber written(GetParam().kind);
    written.value = GetParam().value;
    EXPECT_EQ(packed(written), GetParam().wire);

    OneNumber read(GetParam().kind);
    EXPECT_EQ(readFrom(read, GetParam().wire), GetParam().wire.size());
    EXPECT_EQ(read.value, GetParam().value);
}

// Plain kinds write low byte first and BigEndian kinds high byte first. In this case Raw4 yields
// the same bytes as UInt32.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IntegerKindTest,
    ::testing::Values(
        NumberCase{FieldKind::UInt8, 0xAB, {0xAB}},
        NumberCase{FieldKind::UInt16, 0x1234, {0x34, 0x12}},
        NumberCase{FieldKind::UInt32, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        NumberCase{FieldKind::UInt64, 0x0102030405060708,
                   {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        NumberCase{FieldKind::UInt16BigEndian, 0x1234, {0x12, 0x34}},
        NumberCase{FieldKind::UInt64BigEndian, 0x0102030405060708,
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        NumberCase{FieldKind::Raw4, 0x11223344, {0x44, 0x33, 0x22, 0x11}}));

// 1.5 as a single and -2.5 as a double are written as IEEE 754, low byte first. The double read
// back consumes 8 bytes and restores the value.
TEST(FloatKindTest, SingleAndDoubleAreLittleEndianIeee) {
    OneFloat single(FieldKind::Float32);
    single.value = 1.5;
    EXPECT_EQ(packed(single), (Bytes{0x00, 0x00, 0xC0, 0x3F}));

    OneFloat twice(FieldKind::Float64);
    twice.value = -2.5;
    const Bytes wire{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0};
    EXPECT_EQ(packed(twice), wire);
    OneFloat read(FieldKind::Float64);
    EXPECT_EQ(readFrom(read, wire), 8u);
    EXPECT_EQ(read.value, -2.5);
}

// In the Size pass, kind 13 and a text kind on a number field both count 0. A number kind on a
// text field skips the text, so only the trailing byte counts, giving 1.
TEST(FieldKindTest, KindsAboveTwelveOrForeignToTheFieldTakeNoBytes) {
    OneNumber unknown(static_cast<FieldKind>(13));
    EXPECT_EQ(unknown.serialize(SerializeMode::Size), 0u);
    OneNumber textKind(FieldKind::WideText);
    EXPECT_EQ(textKind.serialize(SerializeMode::Size), 0u);
    TextThenByte numberKind(FieldKind::UInt32);
    EXPECT_EQ(numberKind.serialize(SerializeMode::Size), 1u);  // the byte after it only
}

struct TextCase {
    std::wstring text;
    Bytes wire;
};

class WideTextTest : public ::testing::TestWithParam<TextCase> {};

// Wide text is a u32 byte count followed by UTF-16LE units. For example, "abc" becomes count 6
// then 61 00 62 00 63 00. The 0x5A after it must still be read correctly.
TEST_P(WideTextTest, TravelsAsByteCountAndUtf16le) {
    TextThenByte written;
    written.text = GetParam().text;
    written.after = 0x5A;
    Bytes wire = GetParam().wire;
    wire.push_back(0x5A);
    EXPECT_EQ(packed(written), wire);

    TextThenByte read;
    EXPECT_EQ(readFrom(read, wire), wire.size());
    EXPECT_EQ(read.text, GetParam().text);
    EXPECT_EQ(read.after, 0x5A);
}

// The last case is one character outside the Basic Multilingual Plane, which becomes a surrogate
// pair of two units, so the count is 4.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideTextTest,
    ::testing::Values(
        TextCase{L"", {0x00, 0x00, 0x00, 0x00}},
        TextCase{L"abc", {0x06, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
        TextCase{L"\u00e9\u20ac", {0x04, 0x00, 0x00, 0x00, 0xE9, 0x00, 0xAC, 0x20}},
        // Outside the Basic Multilingual Plane: one character here, two units on the wire.
        TextCase{L"\U0001F600", {0x04, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}}));

// WideTextUpper changes text only when reading. Packing "abc" under that kind still gives the
// lower-case bytes.
TEST(WideTextTest, UpperKindUpperCasesOnReadOnly) {
    const Bytes wire = ByteWriter().text(L"abc").u8(1).bytes();
    TextThenByte upper(FieldKind::WideTextUpper);
    ASSERT_NE(readFrom(upper, wire), 0u);
    EXPECT_EQ(upper.text, L"ABC");
    TextThenByte plain(FieldKind::WideText);
    ASSERT_NE(readFrom(plain, wire), 0u);
    EXPECT_EQ(plain.text, L"abc");

    upper.text = L"abc";
    EXPECT_EQ(packed(upper), wire);
}

// An odd count of 3 yields one full unit, "a". The lone 0x62 is dropped, but all three bytes are
// skipped, so after reads 0x7F and 8 bytes are consumed.
TEST(WideTextTest, OddByteCountDropsTheLastByteButPassesIt) {
    const Bytes wire{0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x7F};
    TextThenByte read;
    EXPECT_EQ(readFrom(read, wire), 8u);
    EXPECT_EQ(read.text, L"a");
    EXPECT_EQ(read.after, 0x7F);
}

TEST(WideTextTest, CountPastTheReceivedBytesIsRefused) {
    TextThenByte read;
    // Refusals: count 7 with five bytes left, count 0xFFFFFFFF with two left, and three bytes, too
    // few for the count itself.
    EXPECT_EQ(readFrom(read, Bytes{0x07, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x01}), 0u);
    EXPECT_EQ(readFrom(read, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0x00}), 0u);
    EXPECT_EQ(readFrom(read, Bytes{0x02, 0x00, 0x00}), 0u);
}

// Narrow text is a u32 count followed by the bytes as they are, so 0xE9 passes through without
// conversion. A count of 3 with two bytes left is refused.
TEST(NarrowTextTest, TravelsAsByteCountAndBytes) {
    NarrowText written;
    written.text = "a\xE9";
    const Bytes wire{0x02, 0x00, 0x00, 0x00, 0x61, 0xE9};
    EXPECT_EQ(packed(written), wire);
    NarrowText read;
    EXPECT_EQ(readFrom(read, wire), 6u);
    EXPECT_EQ(read.text, "a\xE9");
    EXPECT_EQ(readFrom(read, Bytes{0x03, 0x00, 0x00, 0x00, 0x61, 0xE9}), 0u);
}

// Only the first length bytes are written. Reading fills the vector with length bytes and refuses
// a length longer than the data.
TEST(RawFieldTest, CarriesTheAnnouncedLengthOnly) {
    RawBlock written;
    written.bytes = {1, 2, 3, 4};
    written.length = 3;
    EXPECT_EQ(packed(written), (Bytes{1, 2, 3}));

    RawBlock read;
    read.length = 3;
    EXPECT_EQ(readFrom(read, Bytes{9, 8, 7, 6}), 3u);
    EXPECT_EQ(read.bytes, (Bytes{9, 8, 7}));
    read.length = 5;
    EXPECT_EQ(readFrom(read, Bytes{9, 8, 7, 6}), 0u);
}

// A vector shorter than its announced length makes pack return 0 instead of writing past its end.
TEST(RawFieldTest, BlockShorterThanItsLengthIsNotPacked) {
    RawBlock written;
    written.bytes = {1, 2};
    written.length = 3;
    EXPECT_EQ(written.pack(), 0u);
}

// The header is version, sender id and type, each a little-endian u16. toString of a fieldless
// Container shows only the type.
TEST(HeaderTest, ContainerWithoutFieldsPacksToSixBytes) {
    vq::Container container(22, 30001);
    container.setSenderId(0x0107);
    EXPECT_EQ(packed(container), (Bytes{0x31, 0x75, 0x07, 0x01, 0x16, 0x00}));
    EXPECT_EQ(container.toString(), L"type=22");

    vq::Container read;
    EXPECT_EQ(readFrom(read, Bytes{0x31, 0x75, 0x07, 0x01, 0x16, 0x00}), 6u);
    EXPECT_EQ(read.getVersion(), 30001);
    EXPECT_EQ(read.getSenderId(), 0x0107);
    EXPECT_EQ(read.getType(), 22);
}

// A first word of 17 is below the version base, so it is taken as the type and reading stops after
// two bytes. Version and sender id are reset to 0, overwriting the values set before the read.
TEST(HeaderTest, FirstWordBelowTheVersionBaseIsALegacyType) {
    vq::Container read(5, 30001);
    read.setSenderId(9);
    EXPECT_EQ(readFrom(read, Bytes{0x11, 0x00, 0xAA, 0xBB}), 2u);
    EXPECT_EQ(read.getType(), 17);
    EXPECT_EQ(read.getVersion(), 0);
    EXPECT_EQ(read.getSenderId(), 0);
}

// Empty data, one byte, five bytes and a null pointer are all refused, since the header needs six
// bytes.
TEST(HeaderTest, TooFewBytesForTheHeaderAreRefused) {
    vq::Container read;
    EXPECT_EQ(readFrom(read, Bytes{}), 0u);
    EXPECT_EQ(readFrom(read, Bytes{0x31}), 0u);
    EXPECT_EQ(readFrom(read, Bytes{0x31, 0x75, 0x00, 0x00, 0x16}), 0u);
    EXPECT_EQ(read.unpackFrom(nullptr, 6, true, 0), 0u);
}

// Packing an unchanged message again gives the same bytes from the same buffer and capacity.
// Shortening "1.2.3" to "1" removes 8 bytes of UTF-16 while the capacity stays the same.
TEST(PackTest, PackingAgainReusesTheBufferAndGivesTheSameBytes) {
    vq::ConfigListVersionMsgStruct message;
    message.versionText = L"1.2.3";
    const Bytes first = packed(message);
    const std::uint8_t* buffer = message.getBuffer();
    const std::uint32_t capacity = message.getPackager()->getCapacity();

    EXPECT_EQ(packed(message), first);
    EXPECT_EQ(message.getBuffer(), buffer);
    EXPECT_EQ(message.getPackager()->getCapacity(), capacity);

    message.versionText = L"1";
    EXPECT_EQ(packed(message).size(), first.size() - 8);
    EXPECT_EQ(message.getPackager()->getCapacity(), capacity);  // it never shrinks
}

// A CPackager made on its own, without a buffer, writes nothing: pack returns 0 and its position
// stays at 0.
TEST(PackTest, WritePassWithoutBufferStoresNothing) {
    vq::CPackager packager;
    vq::ClientRegistrationMsgStruct message;
    EXPECT_EQ(packager.pack(message), 0u);
    EXPECT_EQ(packager.getPosition(), 0u);
}

// A copy holds the same packager pointer as its original, so both pack through one object.
TEST(PackTest, CopiesShareOnePackager) {
    vq::ClientRegistrationMsgStruct original;
    const vq::ClientRegistrationMsgStruct copy = original;
    EXPECT_EQ(copy.getPackager(), original.getPackager());
}

// A moved-from message can still be filled and packed: 6 header + 4 count + 2 for "1" + 2 for the
// trailing u16 = 14 bytes.
TEST(PackTest, MessageMovedFromStillPacks) {
    vq::ConfigListVersionMsgStruct original;
    original.versionText = L"2.0";
    const vq::ConfigListVersionMsgStruct moved = std::move(original);
    EXPECT_EQ(moved.versionText, L"2.0");
    original.versionText = L"1";
    EXPECT_EQ(original.pack(), 6u + 4u + 2u + 2u);
}

// The given length bounds the read even when more bytes lie behind the pointer: 9 of a 10-byte
// message is refused, and so is 0.
TEST(UnpackTest, ReadsNoFurtherThanTheGivenLength) {
    const Bytes wire = ByteWriter().header(30001, 0, 22).u16(5).u16(2).bytes();
    vq::ClientRegistrationMsgStruct read;
    EXPECT_EQ(read.unpackFrom(wire.data(), 9, true, 0), 0u);
    EXPECT_EQ(read.unpackFrom(wire.data(), 0, true, 0), 0u);
    EXPECT_EQ(read.unpackFrom(wire.data(), 10, true, 0), 10u);
}

// Length 0 is refused even though the message holds a buffer from its earlier pack.
TEST(UnpackTest, ZeroLengthIsNotReadFromAnEarlierPack) {
    vq::ClientRegistrationMsgStruct message;
    const Bytes wire = packed(message);
    EXPECT_EQ(message.unpackFrom(wire.data(), 0, true, 0), 0u);
}

// After reading a message with a 300-character text, packing a 200-character text must give
// exactly the bytes ByteWriter produces, with nothing left over from the longer read.
TEST(UnpackTest, PackingAfterReadingALongerMessageStaysInItsBuffer) {
    vq::ConfigListVersionMsgStruct message;
    message.versionText = L"v";
    message.pack();
    const Bytes longer =
        ByteWriter().header(30002, 0, 16).text(std::wstring(300, L'x')).u16(0).bytes();
    ASSERT_NE(readFrom(message, longer), 0u);

    message.versionText = std::wstring(200, L'y');
    const Bytes wire = packed(message);
    EXPECT_EQ(wire, ByteWriter().header(30002, 0, 16).text(std::wstring(200, L'y')).u16(0).bytes());
}

// ReportableEvent (type 20) holds eventName and then a u32 element count. An empty list travels as
// that count alone, 4 bytes in the Size pass.
TEST(ListTest, EmptyListIsItsCountAlone) {
    vq::ReportableEventMsgStruct message;
    message.eventName = L"e";
    EXPECT_EQ(packed(message), ByteWriter().header(30001, 0, 20).text(L"e").u32(0).bytes());
    EXPECT_EQ(message.serializeList(SerializeMode::Size), 4u);
}

// Reading does not clear the list. An empty list leaves "kept" in place, and one element read is
// appended after it, at index 1.
TEST(ListTest, ReadingAppendsToTheList) {
    vq::ReportableEventMsgStruct message;
    message.elements.emplace_back();
    message.elements.back().name = L"kept";

    const Bytes empty = ByteWriter().header(30001, 0, 20).text(L"e").u32(0).bytes();
    ASSERT_NE(readFrom(message, empty), 0u);
    ASSERT_EQ(message.elements.size(), 1u);

    const Bytes one =
        ByteWriter().header(30001, 0, 20).text(L"e").u32(1).text(L"name").text(L"value").bytes();
    ASSERT_NE(readFrom(message, one), 0u);
    ASSERT_EQ(message.elements.size(), 2u);
    EXPECT_EQ(message.elements[0].name, L"kept");
    EXPECT_EQ(message.elements[1].name, L"name");
    EXPECT_EQ(message.elements[1].value, L"value");
}

TEST(ListTest, CountBeyondTheReceivedBytesIsRefusedWithoutReadingElements) {
    vq::ReportableEventMsgStruct message;
    // Each element takes at least eight bytes: two do not fit in the ten after the count.
    const Bytes tooMany =
        ByteWriter().header(30001, 0, 20).text(L"").u32(2).text(L"a").text(L"").bytes();
    EXPECT_EQ(readFrom(message, tooMany), 0u);
    // A count of 0xFFFFFFFF is refused too. The list stays empty, so no element is added before
    // the count is checked.
    const Bytes huge = ByteWriter().header(30001, 0, 20).text(L"").u32(0xFFFFFFFF).bytes();
    EXPECT_EQ(readFrom(message, huge), 0u);
    EXPECT_TRUE(message.elements.empty());
}

}  // namespace
}  // namespace kerneltest
