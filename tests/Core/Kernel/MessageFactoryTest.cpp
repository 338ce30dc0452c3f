// Messages written out by hand from the field tables, and the factory's choice of class.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Kernel/AgentMessages.h"
#include "Kernel/MessageFactory.h"
#include "Kernel/StatusFamilies.h"
#include "WireTokens.h"

namespace kerneltest {
namespace {

using namespace vq;

std::unique_ptr<Container> build(const Bytes& bytes) {
    return createMessage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

template <class T>
const T* as(const std::unique_ptr<Container>& message) {
    return dynamic_cast<const T*>(message.get());
}

// Ten bytes: the same six-byte header that ByteWriter().header(30001, ...) writes, with sender
// 0x1234 and type 22, then clientId and accessLevel as little-endian u16. The same bytes are read
// and then produced by packing a hand-filled struct, so reading and writing agree field for field.
TEST(MessageFactoryTest, ClientRegistrationFromItsTenBytes) {
    const Bytes wire{0x31, 0x75, 0x34, 0x12, 0x16, 0x00, 0x05, 0x00, 0x02, 0x00};
    const auto message = build(wire);
    const auto* registration = as<ClientRegistrationMsgStruct>(message);
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(registration->getSenderId(), 0x1234);
    EXPECT_EQ(registration->clientId, 5);
    EXPECT_EQ(registration->accessLevel, 2);

    ClientRegistrationMsgStruct sent;
    sent.setSenderId(0x1234);
    sent.clientId = 5;
    sent.accessLevel = 2;
    EXPECT_EQ(packed(sent), wire);
}

// Type 22 is accepted at version 30001 elsewhere in this file; here versions 30002 and 30000 with
// the same field bytes give null, so the factory requires that exact version rather than a
// minimum.
TEST(MessageFactoryTest, AnotherVersionOfTheClassIsRefused) {
    EXPECT_EQ(build(ByteWriter().header(30002, 0, 22).u16(5).u16(2).bytes()), nullptr);
    EXPECT_EQ(build(ByteWriter().header(30000, 0, 22).u16(5).u16(2).bytes()), nullptr);
}

// AgentStarted has no fields. Packing a default struct gives just the six header bytes, and those
// six bytes alone are enough for the factory to choose the class.
TEST(MessageFactoryTest, AgentStartedIsItsHeaderAlone) {
    const Bytes wire{0x31, 0x75, 0x00, 0x00, 0x03, 0x00};
    AgentStartedMsgStruct sent;
    EXPECT_EQ(packed(sent), wire);
    EXPECT_NE(as<AgentStartedMsgStruct>(build(wire)), nullptr);
}

// A default TrusteeAdded packs one status byte of 2 after its header. The factory maps type 6 with
// that status back to TrusteeAddedMsgStruct.
TEST(MessageFactoryTest, TrusteeAddedIsItsHeaderAndStatusTwo) {
    TrusteeAddedMsgStruct sent;
    const Bytes wire = packed(sent);
    EXPECT_EQ(wire, (Bytes{0x31, 0x75, 0x00, 0x00, 0x06, 0x00, 0x02}));
    EXPECT_NE(as<TrusteeAddedMsgStruct>(build(wire)), nullptr);
}

// For family types, the byte after the header is a status that selects the concrete class. Type 7
// with status 6 becomes RIDDetailsMsgStruct, which then reads its two texts.
TEST(MessageFactoryTest, FamilyStatusChoosesTheMember) {
    const auto details = build(
        ByteWriter().header(30001, 0, 7).u8(6).text(L"rid-1").text(L"<report/>").bytes());
    const auto* rid = as<RIDDetailsMsgStruct>(details);
    ASSERT_NE(rid, nullptr);
    EXPECT_EQ(rid->status, 6);
    EXPECT_EQ(rid->rid, L"rid-1");
    EXPECT_EQ(rid->removalDetails, L"<report/>");

    // The quarantine family has no status 2.
    EXPECT_EQ(build(ByteWriter().header(30001, 0, 7).u8(2).text(L"r").text(L"").bytes()), nullptr);
    // Status 2 under type 8, and status 6 under type 14 with nothing after it, also give null.
    EXPECT_EQ(build(ByteWriter().header(30001, 0, 8).u8(2).u16(0).bytes()), nullptr);
    EXPECT_EQ(build(ByteWriter().header(30001, 0, 14).u8(6).bytes()), nullptr);
    // No status byte at all.
    EXPECT_EQ(build(ByteWriter().header(30001, 0, 6).bytes()), nullptr);
}

// A type-6 message at version 30002 whose status 0 names TrusteeListItemAddedMsgStruct.
// createMessage still applies its version check to the chosen member and refuses it.
TEST(MessageFactoryTest, FamilyMemberOfAnotherVersionIsRefused) {
    const Bytes wire = ByteWriter()
                           .header(30002, 0, 6)
                           .u8(0)
                           .text(L"id").text(L"2009-01-02 03:04:05").text(L"c:\\a.exe")
                           .text(L"").text(L"").u8(1).u8(0).u8(1).u16(0)
                           .bytes();
    EXPECT_EQ(build(wire), nullptr);

    // The family builder chooses by the status alone, whatever the version.
    const auto member = createTrusteeMessage(wire.data(), static_cast<std::uint32_t>(wire.size()));
    // Calling createTrusteeMessage directly skips that version check, so the same bytes do yield
    // the member.
    EXPECT_NE(dynamic_cast<TrusteeListItemAddedMsgStruct*>(member.get()), nullptr);
}

TEST(MessageFactoryTest, TypesOutsideTheCatalogueGiveNothing) {
    // Eight field bytes follow each header, so a null result here comes from the type alone and
    // not from a short message. The type is streamed into the failure message to name the case
    // that failed.
    for (std::uint16_t type : {0, 1, 18, 19, 30, 35, 39, 42, 0x401}) {
        EXPECT_EQ(build(ByteWriter().header(30001, 0, type).u32(0).u32(0).bytes()), nullptr)
            << "type " << type;
    }
}

// A null pointer with a nonzero length, an empty vector and a single byte all give null, because
// none of them holds a readable header.
TEST(MessageFactoryTest, NoBytesGiveNothing) {
    EXPECT_EQ(createMessage(nullptr, 10), nullptr);
    EXPECT_EQ(build(Bytes{}), nullptr);
    EXPECT_EQ(build(Bytes{0x03}), nullptr);
}

// ClientRegistration reads exactly its two u16 fields. The trailing u32(99) is left unread and
// does not cause a refusal.
TEST(MessageFactoryTest, BytesAfterTheLastFieldAreIgnored) {
    const auto message = build(ByteWriter().header(30001, 0, 22).u16(7).u16(1).u32(99).bytes());
    ASSERT_NE(as<ClientRegistrationMsgStruct>(message), nullptr);
    EXPECT_EQ(as<ClientRegistrationMsgStruct>(message)->clientId, 7);
}

// 13 is the value a freshly constructed struct holds. A message read in the legacy form below
// leaves number1 at 0 instead.
TEST(AgentReadyTest, FreshMessageHoldsThirteen) {
    EXPECT_EQ(AgentReadyMsgStruct().number1, 13);
}

// AgentReady (type 17) reads one more field for each version from 30001 to 30004. Fields that a
// layout lacks take 1, 0 and "[unknown]". The legacy form, a bare type word, reads no fields at
// all. At version 30005 the four known fields are read and the u64 after them is ignored.
TEST(AgentReadyTest, OlderLayoutsTakeDefaultsForFieldsTheyLack) {
    struct Case {
        Bytes wire;
        std::uint16_t number1;
        std::uint8_t flag1;
        std::uint32_t number2;
        std::wstring text1;
    };
    const Case cases[] = {
        {Bytes{0x11, 0x00}, 0, 1, 0, L"[unknown]"},  // legacy: the type word alone
        {ByteWriter().header(30001, 0, 17).u16(7).bytes(), 7, 1, 0, L"[unknown]"},
        {ByteWriter().header(30002, 0, 17).u16(7).u8(9).bytes(), 7, 9, 0, L"[unknown]"},
        {ByteWriter().header(30003, 0, 17).u16(7).u8(9).u32(11).bytes(), 7, 9, 11, L"[unknown]"},
        {ByteWriter().header(30004, 0, 17).u16(7).u8(9).u32(11).text(L"r").bytes(), 7, 9, 11, L"r"},
        // A newer layout: its four known fields, and nothing of what follows.
        {ByteWriter().header(30005, 0, 17).u16(7).u8(9).u32(11).text(L"r").u64(1).bytes(), 7, 9, 11,
         L"r"},
    };
    for (const Case& c : cases) {
        const auto message = build(c.wire);
        const auto* ready = as<AgentReadyMsgStruct>(message);
        // The streamed byte count identifies which case stopped the loop.
        ASSERT_NE(ready, nullptr) << c.wire.size() << " bytes";
        EXPECT_EQ(ready->number1, c.number1);
        EXPECT_EQ(ready->flag1, c.flag1);
        EXPECT_EQ(ready->number2, c.number2);
        EXPECT_EQ(ready->text1, c.text1);
    }
}

// A layout must still carry every field of its own version. At 30002 flag1 is expected, and a
// message with only number1 is refused rather than defaulted.
TEST(AgentReadyTest, OlderLayoutStillNeedsTheFieldsItHas) {
    EXPECT_EQ(build(ByteWriter().header(30002, 0, 17).u16(7).bytes()), nullptr);
}

// Only AgentReady accepts the bare-type-word form. The same form for types 22, 3 and 6, each
// followed by its field bytes, gives null.
TEST(AgentReadyTest, NoOtherClassReadsTheLegacyForm) {
    EXPECT_EQ(build(Bytes{0x16, 0x00, 0x05, 0x00, 0x02, 0x00}), nullptr);
    EXPECT_EQ(build(Bytes{0x03, 0x00}), nullptr);
    EXPECT_EQ(build(Bytes{0x06, 0x00, 0x02}), nullptr);
}

// ConfigData at version 30003 holds behaviourCount u32, characteristicCount u32, a u16 and then
// the element count u32. An empty list adds only its count: 6 + 4 + 4 + 2 + 4 = 20 bytes.
TEST(ConfigDataTest, EmptyListIsHeaderNumbersAndCount) {
    ConfigDataMsgStruct sent;
    sent.behaviourCount = 12;
    sent.characteristicCount = 0;
    const Bytes wire = ByteWriter().header(30003, 0, 12).u32(12).u32(0).u16(0).u32(0).bytes();
    EXPECT_EQ(wire.size(), 20u);
    EXPECT_EQ(packed(sent), wire);
}

// Each element is text1, text2, number1, text3. Elements fill the vector in wire order, so index 1
// holds the second group.
TEST(ConfigDataTest, ElementsAreReadInListOrder) {
    const Bytes wire = ByteWriter()
                           .header(30003, 0, 12)
                           .u32(40).u32(2).u16(0)
                           .u32(2)
                           .text(L"Name A").text(L"Describes A").u32(1).text(L"")
                           .text(L"Name B").text(L"Describes B").u32(0).text(L"extra")
                           .bytes();
    const auto message = build(wire);
    const auto* config = as<ConfigDataMsgStruct>(message);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->behaviourCount, 40u);
    EXPECT_EQ(config->characteristicCount, 2u);
    ASSERT_EQ(config->elements.size(), 2u);
    EXPECT_EQ(config->elements[0].text1, L"Name A");
    EXPECT_EQ(config->elements[0].number1, 1u);
    EXPECT_EQ(config->elements[1].text2, L"Describes B");
    EXPECT_EQ(config->elements[1].text3, L"extra");
}

// Builds a type-21 event with fixed fields and varies only the data flag, the data length and the
// block. It ends with 0xCAFE, so any misplaced read after the block shows up in number10.
Bytes behavioralEvent(std::uint32_t dataFlag, std::uint32_t dataLength, const Bytes& block) {
    return ByteWriter()
        .header(30001, 0, 21)
        .text(L"a").u16(1).text(L"b").u32(2).u64(3).text(L"c").u16(4).text(L"d").u32(5).u64(6)
        .text(L"e").u64(7).u8(8).u32(9).u64(10).text(L"f").text(L"g")
        .u32(dataFlag).u32(dataLength).raw(block).u32(0xCAFE)
        .bytes();
}

// The block is read only when the flag is 1, and then for dataLength bytes. With flag 0, a length
// of 1000 reads nothing. Packing a copy must reproduce the input exactly, so writing follows the
// same rule.
TEST(BehavioralEventTest, DataBlockTravelsOnlyWithFlagAndLength) {
    struct Case {
        std::uint32_t dataFlag;
        std::uint32_t dataLength;
        Bytes block;
    };
    const Case cases[] = {
        {1, 3, Bytes{0xA1, 0xA2, 0xA3}},
        {0, 1000, Bytes{}},  // no flag: the last number follows the length at once
        {1, 0, Bytes{}},
    };
    for (const Case& c : cases) {
        const Bytes wire = behavioralEvent(c.dataFlag, c.dataLength, c.block);
        const auto message = build(wire);
        const auto* event = as<BehavioralEventGeneratedMsgStruct>(message);
        ASSERT_NE(event, nullptr) << "flag " << c.dataFlag << ", length " << c.dataLength;
        EXPECT_EQ(event->data, c.block);
        EXPECT_EQ(event->number10, 0xCAFEu);
        EXPECT_EQ(event->text7, L"g");

        BehavioralEventGeneratedMsgStruct copy = *event;
        EXPECT_EQ(packed(copy), wire);
    }
}

// Flag 1 with a length near 2^32 and only four block bytes gives null instead of reading past the
// end.
TEST(BehavioralEventTest, LengthPastTheReceivedBytesIsRefused) {
    Bytes wire = behavioralEvent(1, 0xFFFFFFF0, Bytes{1, 2, 3, 4});
    EXPECT_EQ(build(wire), nullptr);
}

// Notification (type 2): flags u8, three texts, durationSeconds u32, expiryTime u64, width and
// height u16, displayCount u32. Each field is checked, so a swapped or shifted field is caught.
TEST(MessageFactoryTest, NotificationFieldsInTableOrder) {
    const Bytes wire = ByteWriter()
                           .header(30001, 0, 2)
                           .u8(0x03).text(L"key-1").text(L"Title").text(L"<b>Body</b>")
                           .u32(30).u64(1262304000).u16(320).u16(200).u32(0)
                           .bytes();
    const auto message = build(wire);
    const auto* note = as<NotificationMsgStruct>(message);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->flags, 0x03);
    EXPECT_EQ(note->key, L"key-1");
    EXPECT_EQ(note->title, L"Title");
    EXPECT_EQ(note->body, L"<b>Body</b>");
    EXPECT_EQ(note->durationSeconds, 30u);
    EXPECT_EQ(note->expiryTime, 1262304000u);
    EXPECT_EQ(note->width, 320);
    EXPECT_EQ(note->height, 200);
    EXPECT_EQ(note->displayCount, 0u);
}

// MalwareDetected at version 30004: two u64 ids, seven texts, then u32, u16, u32, u32. Checking
// the first and last of each run catches a shift anywhere inside it.
TEST(MessageFactoryTest, MalwareDetectedFieldsInTableOrder) {
    const Bytes wire = ByteWriter()
                           .header(30004, 0, 9)
                           .u64(0x1122334455667788).u64(42)
                           .text(L"C:\\Bad\\evil.exe").text(L"0101").text(L"Threat").text(L"Trojan")
                           .text(L"").text(L"C:\\Windows\\host.exe").text(L"more")
                           .u32(3).u16(4).u32(5).u32(6)
                           .bytes();
    const auto message = build(wire);
    const auto* detected = as<MalwareDetectedMsgStruct>(message);
    ASSERT_NE(detected, nullptr);
    EXPECT_EQ(detected->nodeId, 0x1122334455667788u);
    EXPECT_EQ(detected->secondId, 42u);
    EXPECT_EQ(detected->text1, L"C:\\Bad\\evil.exe");
    EXPECT_EQ(detected->text6, L"C:\\Windows\\host.exe");
    EXPECT_EQ(detected->text7, L"more");
    EXPECT_EQ(detected->number1, 3u);
    EXPECT_EQ(detected->number4, 6u);
}

// Type 16 at 30002 begins with a text. A byte count of 0xFFFFFFFF, or of 4 when only the two bytes
// of the u16 follow, exceeds the received data and gives null.
TEST(MessageFactoryTest, OversizedTextCountIsRefused) {
    EXPECT_EQ(build(ByteWriter().header(30002, 0, 16).u32(0xFFFFFFFF).u16(0).bytes()), nullptr);
    EXPECT_EQ(build(ByteWriter().header(30002, 0, 16).u32(4).u16(0x41).bytes()), nullptr);
}

}  // namespace
}  // namespace kerneltest
