// Agent messages against bytes written out by hand from their field tables, one field a line.
// Every field holds a value of its own, so a class whose field list has two neighbours of one type
// in the wrong order packs other bytes, and reads the agent's bytes into the wrong fields.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/AgentMessages.h"
#include "Kernel/MessageFactory.h"
#include "Kernel/StatusFamilies.h"
#include "WireTokens.h"

namespace kerneltest {
namespace {

using namespace vq;

// One row of the suite: the name used in test names, a factory for the message with its fields
// set, the bytes the agent would send for it, and a reader of field tokens for comparing parsed
// and built objects field by field.
struct PinnedMessage {
    std::string name;
    std::function<std::unique_ptr<Container>()> make;  // with every field set by its name
    Bytes wire;
    // The tokens of the object's fields, visited by its class's field list; empty for an object
    // of another class.
    std::function<std::vector<Token>(Container&)> fieldValues;
};

// Lets gtest print a failing parameter by its name instead of its function objects and bytes.
void PrintTo(const PinnedMessage& message, std::ostream* out) {
    *out << message.name;
}

// Builds a row for message class T. The setter lambdas capture nothing, so they convert to
// void(*)(T&) once T is given explicitly at each call.
template <class T>
PinnedMessage pinned(const char* name, void (*set)(T&), const ByteWriter& wire) {
    auto make = [set]() -> std::unique_ptr<Container> {
        auto message = std::make_unique<T>();
        set(*message);
        return message;
    };
    // Runs T's field list against a Recorder, which collects one token per field in list order.
    // dynamic_cast yields null for an object of another class, and the token list is then left
    // empty.
    auto fieldValues = [](Container& object) {
        Recorder recorder;
        if (auto* message = dynamic_cast<T*>(&object)) message->fields(recorder);
        return recorder.tokens;
    };
    return PinnedMessage{name, make, wire.bytes(), fieldValues};
}

// Built once, on first call. ValuesIn reads the rows when the suite is instantiated.
const std::vector<PinnedMessage>& pinnedMessages() {
    static const std::vector<PinnedMessage> messages = {
        pinned<NotificationMsgStruct>(
            "Notification",
            [](NotificationMsgStruct& m) {
                // flags is a single byte ahead of the three texts, so a field written wider would
                // shift key, title and body.
                m.flags = 0x03;
                m.key = L"key-7";
                m.title = L"Scan done";
                m.body = L"<b>3</b>";
                m.durationSeconds = 30;
                // expiryTime goes out as a u64 although its value would fit in 32 bits, so a field
                // written 4 bytes wide shifts every later byte.
                m.expiryTime = 1262304000;
                // width 320 = 0x0140 packs as 40 01, and height 200 = 0xC8 packs as C8 00. Trading
                // these neighbours would give C8 00 40 01.
                m.width = 320;
                m.height = 200;
                m.displayCount = 2;
            },
            ByteWriter()
                .header(30001, 0, 2)
                .u8(0x03)           // byte
                .text(L"key-7")     // text key
                .text(L"Scan done") // text title
                .text(L"<b>3</b>")  // text body
                .u32(30)            // u32
                .u64(1262304000)    // u64
                .u16(320)           // u16
                .u16(200)           // u16
                .u32(2)),           // u32

        pinned<TrusteeListItemAddedMsgStruct>(
            "TrusteeListItemAdded",
            [](TrusteeListItemAddedMsgStruct& m) {
                // The setter leaves the leading status byte 0 alone; packing supplies it, and
                // parsing must accept it.
                m.trusteeId = L"T-17";
                m.date = L"2009-01-02 03:04:05";
                m.path = L"C:\\Tools\\app.exe";
                m.text4 = L"Tools";
                m.text5 = L"Maker";
                // Three neighbouring byte flags 1, 2, 3, so any swap among them changes the bytes.
                m.flag1 = 1;
                m.flag2 = 2;
                m.flag3 = 3;
                // 0x0405 has two distinct bytes and packs as 05 04.
                m.number1 = 0x0405;
            },
            ByteWriter()
                .header(30004, 0, 6)
                .u8(0)                           // byte status: list item added
                .text(L"T-17")                   // text trustee id
                .text(L"2009-01-02 03:04:05")    // text date
                .text(L"C:\\Tools\\app.exe")     // text path
                .text(L"Tools")                  // text 4
                .text(L"Maker")                  // text 5
                .u8(1)                           // byte flag 1
                .u8(2)                           // byte flag 2
                .u8(3)                           // byte flag 3
                .u16(0x0405)),                   // u16

        pinned<RIDListItemAddedMsgStruct>(
            "RIDListItemAdded",
            [](RIDListItemAddedMsgStruct& m) {
                // Type 7 carries several classes told apart by the status byte after the header: 0
                // here, and 4, 5 and 6 in the rows below. The parse test's typeid check shows the
                // factory picks the class by that byte.
                m.rid = L"RID-0001";
                m.date = L"2009-01-02 03:04:05";
                m.text3 = L"C:\\Bad\\evil.exe";
                m.text4 = L"Trojan";
                m.text5 = L"High";
                m.text6 = L"Kept";
                m.text7 = L"Gone";
                m.text8 = L"1.0";
                m.removalDetails = L"<report/>";
                // The five numbers go out as u32, u16, u32, u32, u16. With values 3 to 7, a field
                // read at the wrong width or from the wrong slot lands in a different token.
                m.number1 = 3;
                m.number2 = 4;
                m.number3 = 5;
                m.number4 = 6;
                m.number5 = 7;
            },
            ByteWriter()
                .header(30004, 0, 7)
                .u8(0)                          // byte status: list item added
                .text(L"RID-0001")              // text rid
                .text(L"2009-01-02 03:04:05")   // text date
                .text(L"C:\\Bad\\evil.exe")     // text 3
                .text(L"Trojan")                // text 4
                .text(L"High")                  // text 5
                .text(L"Kept")                  // text 6
                .text(L"Gone")                  // text 7
                .text(L"1.0")                   // text 8
                .text(L"<report/>")             // text removal details
                .u32(3)                         // u32
                .u16(4)                         // u16
                .u32(5)                         // u32
                .u32(6)                         // u32
                .u16(7)),                       // u16

        pinned<RIDRemovedMsgStruct>(
            "RIDRemoved",
            [](RIDRemovedMsgStruct& m) {
                // Same layout as RIDListItemAdded up to number4, with status 4 and no closing u16
                // number5.
                m.rid = L"RID-0002";
                m.date = L"2010-05-06 07:08:09";
                m.text3 = L"C:\\Bad\\worm.dll";
                m.text4 = L"Worm";
                m.text5 = L"Low";
                m.text6 = L"Six";
                m.text7 = L"Seven";
                m.text8 = L"2.0";
                m.removalDetails = L"<removed/>";
                m.number1 = 11;
                m.number2 = 12;
                m.number3 = 13;
                m.number4 = 14;
            },
            ByteWriter()
                .header(30003, 0, 7)
                .u8(4)                          // byte status: removed
                .text(L"RID-0002")              // text rid
                .text(L"2010-05-06 07:08:09")   // text date
                .text(L"C:\\Bad\\worm.dll")     // text 3
                .text(L"Worm")                  // text 4
                .text(L"Low")                   // text 5
                .text(L"Six")                   // text 6
                .text(L"Seven")                 // text 7
                .text(L"2.0")                   // text 8
                .text(L"<removed/>")            // text removal details
                .u32(11)                        // u32
                .u16(12)                        // u16
                .u32(13)                        // u32
                .u32(14)),                      // u32

        pinned<RIDRestoredMsgStruct>(
            "RIDRestored",
            [](RIDRestoredMsgStruct& m) {
                // Status 5 is followed by only three texts, with restorationDetails second, before
                // text3.
                m.rid = L"RID-0003";
                m.restorationDetails = L"<restored/>";
                m.text3 = L"third";
            },
            ByteWriter()
                .header(30002, 0, 7)
                .u8(5)                   // byte status: restored
                .text(L"RID-0003")       // text rid
                .text(L"<restored/>")    // text restoration details
                .text(L"third")),        // text 3

        pinned<RIDDetailsMsgStruct>(
            "RIDDetails",
            [](RIDDetailsMsgStruct& m) {
                // The shortest of the type-7 rows: status 6, the rid, and removalDetails.
                m.rid = L"RID-0004";
                m.removalDetails = L"<details/>";
            },
            ByteWriter()
                .header(30001, 0, 7)
                .u8(6)                  // byte status: details
                .text(L"RID-0004")      // text rid
                .text(L"<details/>")),  // text removal details

        pinned<PIDListItemAddedMsgStruct>(
            "PIDListItemAdded",
            [](PIDListItemAddedMsgStruct& m) {
                // processId 4321 = 0x10E1 packs as E1 10 00 00.
                m.processId = 4321;
                // Eight distinct bytes, packed lowest first: 88 77 66 55 44 33 22 11.
                m.nodeId = 0x1122334455667788;
                m.text1 = L"C:\\App\\run.exe";
                m.text2 = L"run.exe";
                m.text3 = L"Runner";
                // flag1 and flag2 sit between text3 and text4, and flag3 and flag4 come after
                // text5, so the byte flags form two separate pairs on the wire.
                m.flag1 = 1;
                m.flag2 = 2;
                m.text4 = L"Maker";
                m.text5 = L"4.5";
                m.flag3 = 3;
                m.flag4 = 4;
                m.number1 = 0x0506;
            },
            ByteWriter()
                .header(30003, 0, 8)
                .u8(0)                        // byte status: list item added
                .u32(4321)                    // u32 process id
                .u64(0x1122334455667788)      // u64 node id
                .text(L"C:\\App\\run.exe")    // text 1
                .text(L"run.exe")             // text 2
                .text(L"Runner")              // text 3
                .u8(1)                        // byte flag 1
                .u8(2)                        // byte flag 2
                .text(L"Maker")               // text 4
                .text(L"4.5")                 // text 5
                .u8(3)                        // byte flag 3
                .u8(4)                        // byte flag 4
                .u16(0x0506)),                // u16

        pinned<MalwareDetectedMsgStruct>(
            "MalwareDetected",
            [](MalwareDetectedMsgStruct& m) {
                // This row has no status byte, so the two u64 ids follow the header directly.
                m.nodeId = 0x0102030405060708;
                // 42 fills only the low byte of the second id, yet it must still take eight bytes
                // before text1 begins.
                m.secondId = 42;
                m.text1 = L"C:\\Bad\\evil.exe";
                m.text2 = L"0101";
                m.text3 = L"Threat";
                m.text4 = L"Trojan";
                // An empty text packs as a zero count with no characters, and must read back as
                // empty rather than be skipped.
                m.text5 = L"";
                m.text6 = L"C:\\Windows\\host.exe";
                m.text7 = L"more";
                // The same u32, u16, u32, u32 widths as RIDRemoved's numbers.
                m.number1 = 3;
                m.number2 = 4;
                m.number3 = 5;
                m.number4 = 6;
            },
            ByteWriter()
                .header(30004, 0, 9)
                .u64(0x0102030405060708)          // u64 node id
                .u64(42)                          // u64 second identifier
                .text(L"C:\\Bad\\evil.exe")       // text 1
                .text(L"0101")                    // text 2
                .text(L"Threat")                  // text 3
                .text(L"Trojan")                  // text 4
                .text(L"")                        // text 5
                .text(L"C:\\Windows\\host.exe")   // text 6
                .text(L"more")                    // text 7
                .u32(3)                           // u32
                .u16(4)                           // u16
                .u32(5)                           // u32
                .u32(6)),                         // u32

        pinned<ConfigDataMsgStruct>(
            "ConfigData",
            [](ConfigDataMsgStruct& m) {
                // behaviourCount 40 and characteristicCount 2 are plain u32 fields. The element
                // list's own u32 count, also 2, is written after number1.
                m.behaviourCount = 40;
                m.characteristicCount = 2;
                m.number1 = 9;
                m.elements.resize(2);
                m.elements[0].text1 = L"Name A";
                m.elements[0].text2 = L"Says A";
                // Element 0 has number1 1 and an empty text3, and element 1 has the reverse, so
                // swapped elements give different bytes.
                m.elements[0].number1 = 1;
                m.elements[0].text3 = L"";
                m.elements[1].text1 = L"Name B";
                m.elements[1].text2 = L"Says B";
                m.elements[1].number1 = 0;
                m.elements[1].text3 = L"extra";
            },
            ByteWriter()
                .header(30003, 0, 12)
                .u32(40)              // u32 behaviour count
                .u32(2)               // u32 characteristic count
                .u16(9)               // u16
                .u32(2)               // list: element count
                .text(L"Name A")      //   text 1
                .text(L"Says A")      //   text 2
                .u32(1)               //   u32
                .text(L"")            //   text 3
                .text(L"Name B")      //   text 1
                .text(L"Says B")      //   text 2
                .u32(0)               //   u32
                .text(L"extra")),     //   text 3

        pinned<SoftwareUpdateAvailableStruct>(
            "SoftwareUpdateAvailable",
            [](SoftwareUpdateAvailableStruct& m) {
                // Type 14 is shared by six rows, whose status bytes 0 to 5 match the class
                // suffixes Available, Unavailable, Error, Downloaded, Block and Event. No setter
                // sets that byte.
                m.text1 = L"9.1";
                m.text2 = L"Fixes";
                m.text3 = L"12 MB";
                m.text4 = L"http://updates.example/9.1";
            },
            ByteWriter()
                .header(30001, 0, 14)
                .u8(0)                                // byte status: available
                .text(L"9.1")                         // text 1
                .text(L"Fixes")                       // text 2
                .text(L"12 MB")                       // text 3
                .text(L"http://updates.example/9.1")),  // text 4

        pinned<SoftwareUpdateUnavailableStruct>(
            "SoftwareUpdateUnavailable",
            [](SoftwareUpdateUnavailableStruct& m) { m.text1 = L"none"; },
            ByteWriter()
                .header(30001, 0, 14)
                .u8(1)             // byte status: unavailable
                .text(L"none")),   // text

        pinned<SoftwareUpdateErrorStruct>(
            "SoftwareUpdateError",
            [](SoftwareUpdateErrorStruct& m) { m.errorCode = 0x0000000200000003; },
            ByteWriter()
                .header(30002, 0, 14)
                .u8(2)                        // byte status: error
                .u64(0x0000000200000003)),    // u64 error code

        pinned<SoftwareUpdateDownloadedStruct>(
            "SoftwareUpdateDownloaded",
            [](SoftwareUpdateDownloadedStruct& m) { m.installerPath = L"C:\\Temp\\setup.exe"; },
            ByteWriter()
                .header(30001, 0, 14)
                .u8(3)                           // byte status: downloaded
                .text(L"C:\\Temp\\setup.exe")),  // text installer path

        pinned<SoftwareUpdateBlockStruct>(
            "SoftwareUpdateBlock",
            [](SoftwareUpdateBlockStruct& m) {
                // 65536 = 0x10000 does not fit in 16 bits, so a field packed narrower than a u64
                // would lose it.
                m.number1 = 65536;
                // 0.75 = 1.5 × 2^-1: sign 0, exponent 1022 = 0x3FE, and the top fraction bit set.
                // This gives 0x3FE8000000000000, packed like a u64.
                m.number2 = 0.75;
            },
            ByteWriter()
                .header(30001, 0, 14)
                .u8(4)                         // byte status: block
                .u64(65536)                    // u64
                .u64(0x3FE8000000000000)),     // f64: 0.75, IEEE 754 double, little-endian

        pinned<SoftwareUpdateEventStruct>(
            "SoftwareUpdateEvent",
            [](SoftwareUpdateEventStruct& m) {
                // Two neighbouring u32s with different values, 21 and 22.
                m.number1 = 21;
                m.number2 = 22;
            },
            ByteWriter()
                .header(30001, 0, 14)
                .u8(5)      // byte status: event
                .u32(21)    // u32
                .u32(22)),  // u32

        pinned<ImageChangedMsgStruct>(
            "ImageChanged",
            [](ImageChangedMsgStruct& m) {
                // No status byte. path is the third of five texts, and three byte flags close the
                // message.
                m.text1 = L"Changed";
                m.text2 = L"old-hash";
                m.path = L"C:\\App\\tool.exe";
                m.text4 = L"new-hash";
                m.text5 = L"Maker";
                m.flag1 = 1;
                m.flag2 = 2;
                m.flag3 = 3;
            },
            ByteWriter()
                .header(30003, 0, 15)
                .text(L"Changed")             // text 1
                .text(L"old-hash")            // text 2
                .text(L"C:\\App\\tool.exe")   // text path
                .text(L"new-hash")            // text 4
                .text(L"Maker")               // text 5
                .u8(1)                        // byte flag 1
                .u8(2)                        // byte flag 2
                .u8(3)),                      // byte flag 3

        pinned<ReportableEventMsgStruct>(
            "ReportableEvent",
            [](ReportableEventMsgStruct& m) {
                // The u32 list count comes after eventName, and each element packs as its name
                // followed by its value.
                m.eventName = L"ScanFinished";
                m.elements.resize(2);
                m.elements[0].name = L"Count";
                m.elements[0].value = L"3";
                m.elements[1].name = L"Path";
                m.elements[1].value = L"C:\\";
            },
            ByteWriter()
                .header(30001, 0, 20)
                .text(L"ScanFinished")   // text event name
                .u32(2)                  // list: element count
                .text(L"Count")          //   text name
                .text(L"3")              //   text value
                .text(L"Path")           //   text name
                .text(L"C:\\")),         //   text value

        pinned<BehavioralEventGeneratedMsgStruct>(
            "BehavioralEventGenerated",
            [](BehavioralEventGeneratedMsgStruct& m) {
                // Texts interleave with numbers of widths u16, u32 and u64. Every number differs,
                // so a width mistake shifts every later token.
                m.text1 = L"a";
                m.number1 = 1;
                m.text2 = L"b";
                m.number2 = 2;
                m.number3 = 3;
                m.text3 = L"c";
                m.number4 = 4;
                m.text4 = L"d";
                m.number5 = 5;
                m.number6 = 6;
                m.text5 = L"e";
                m.number7 = 7;
                // flag1 is the only single byte among these numbers.
                m.flag1 = 8;
                m.number8 = 9;
                m.number9 = 10;
                m.text6 = L"f";
                m.text7 = L"g";
                // dataFlag and dataLength are u32s ahead of the raw block. The three data bytes
                // follow with no count of their own, and dataLength 3 matches data.size().
                m.dataFlag = 1;
                m.dataLength = 3;
                m.data = {0xA1, 0xA2, 0xA3};
                // number10 comes after the raw block and packs as FE CA 00 00. Reading it back
                // right depends on the parser taking exactly dataLength bytes of data first.
                m.number10 = 0xCAFE;
            },
            ByteWriter()
                .header(30001, 0, 21)
                .text(L"a")                 // text
                .u16(1)                     // u16
                .text(L"b")                 // text
                .u32(2)                     // u32
                .u64(3)                     // u64
                .text(L"c")                 // text
                .u16(4)                     // u16
                .text(L"d")                 // text
                .u32(5)                     // u32
                .u64(6)                     // u64
                .text(L"e")                 // text
                .u64(7)                     // u64
                .u8(8)                      // byte
                .u32(9)                     // u32
                .u64(10)                    // u64
                .text(L"f")                 // text
                .text(L"g")                 // text
                .u32(1)                     // u32 data flag
                .u32(3)                     // u32 data length
                .raw({0xA1, 0xA2, 0xA3})    // raw data block
                .u32(0xCAFE)),              // u32

        pinned<RIDConfirmationMsgStruct>(
            "RIDConfirmation",
            [](RIDConfirmationMsgStruct& m) {
                // The confirmation rows, types 23, 24 and 25, each open with two u16s, here 1 and
                // 2.
                m.number1 = 1;
                m.number2 = 2;
                m.text1 = L"RID-0005";
                m.number3 = 3;
            },
            ByteWriter()
                .header(30001, 0, 23)
                .u16(1)               // u16
                .u16(2)               // u16
                .text(L"RID-0005")    // text
                .u16(3)),             // u16

        pinned<TrusteeConfirmationMsgStruct>(
            "TrusteeConfirmation",
            [](TrusteeConfirmationMsgStruct& m) {
                m.number1 = 1;
                m.number2 = 2;
                m.text1 = L"one";
                // Texts alternate with byte flags 3, 4 and 5, and a u16 6 ends the message.
                m.flag1 = 3;
                m.text2 = L"two";
                m.flag2 = 4;
                m.text3 = L"three";
                m.flag3 = 5;
                m.number3 = 6;
            },
            ByteWriter()
                .header(30001, 0, 24)
                .u16(1)            // u16
                .u16(2)            // u16
                .text(L"one")      // text
                .u8(3)             // byte
                .text(L"two")      // text
                .u8(4)             // byte
                .text(L"three")    // text
                .u8(5)             // byte
                .u16(6)),          // u16

        pinned<ProcessConfirmationMsgStruct>(
            "ProcessConfirmation",
            [](ProcessConfirmationMsgStruct& m) {
                m.number1 = 1;
                m.number2 = 2;
                // 4321 is a u32 between the opening u16 pair and the text.
                m.number3 = 4321;
                m.text1 = L"C:\\App\\run.exe";
                m.number4 = 3;
            },
            ByteWriter()
                .header(30001, 0, 25)
                .u16(1)                       // u16
                .u16(2)                       // u16
                .u32(4321)                    // u32
                .text(L"C:\\App\\run.exe")    // text
                .u16(3)),                     // u16

        pinned<GetCharacteristicStateMsgStruct>(
            "GetCharacteristicState",
            [](GetCharacteristicStateMsgStruct& m) {
                // Type 41: a u32 77, a text, three byte flags and a closing u16.
                m.number1 = 77;
                m.text1 = L"Registry";
                m.flag1 = 1;
                m.flag2 = 2;
                m.flag3 = 3;
                m.number2 = 4;
            },
            ByteWriter()
                .header(30001, 0, 41)
                .u32(77)              // u32
                .text(L"Registry")    // text
                .u8(1)                // byte
                .u8(2)                // byte
                .u8(3)                // byte
                .u16(4)),             // u16
    };
    return messages;
}

// Parameterized over pinnedMessages(), with one instance per row.
class MessageBytesTest : public ::testing::TestWithParam<PinnedMessage> {};

TEST_P(MessageBytesTest, PacksToTheBytesOfItsTable) {
    // Building and packing the row's message must give the row's bytes exactly, header included.
    const std::unique_ptr<Container> message = GetParam().make();
    EXPECT_EQ(packed(*message), GetParam().wire);
}

TEST_P(MessageBytesTest, TheAgentsBytesFillTheNamedFields) {
    const Bytes& wire = GetParam().wire;
    // Parses the row's bytes as if they came from the agent. The size is passed as a 32-bit count.
    const std::unique_ptr<Container> received =
        createMessage(wire.data(), static_cast<std::uint32_t>(wire.size()));
    ASSERT_NE(received, nullptr);
    const std::unique_ptr<Container> expected = GetParam().make();
    const Container& receivedObject = *received;
    const Container& expectedObject = *expected;
    // typeid of a reference to a polymorphic object yields its dynamic class, so this checks that
    // the factory picked the row's class.
    ASSERT_EQ(typeid(receivedObject), typeid(expectedObject));
    // Compares field tokens, not bytes, so a parse that puts values into the wrong members fails
    // even when repacking would give the same bytes.
    EXPECT_EQ(GetParam().fieldValues(*received), GetParam().fieldValues(*expected));
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageBytesTest, ::testing::ValuesIn(pinnedMessages()),
                         [](const ::testing::TestParamInfo<PinnedMessage>& info) {
                             // The row's name becomes the test-name suffix, for example
                             // Messages/MessageBytesTest.PacksToTheBytesOfItsTable/ConfigData.
                             return info.param.name;
                         });

}  // namespace
}  // namespace kerneltest
