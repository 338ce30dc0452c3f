// Commands pack to the bytes their field tables give.
#include <gtest/gtest.h>

#include "Kernel/UICommands.h"
#include "WireTokens.h"

namespace kerneltest {
namespace {

using namespace vq;

// Two distinct bytes make the byte order visible: the id packs as 03 02.
constexpr std::uint16_t kClientId = 0x0203;

// Sets the sender id before packing, so every expected header carries kClientId as its second
// word.
template <class Command>
Bytes stamped(Command& command) {
    command.setSenderId(kClientId);
    return packed(command);
}

TEST(CommandBytesTest, CancelUpdateIsItsHeaderAlone) {
    UICancelUpdateXCmdMsgStruct command;
    // Three little-endian 16-bit words: 0x7531 = 30001, then 0x0203, then 0x0415, the
    // cancel-update type.
    EXPECT_EQ(stamped(command), (Bytes{0x31, 0x75, 0x03, 0x02, 0x15, 0x04}));
}

TEST(CommandBytesTest, RequestInfoForEveryList) {
    UIRequestInfoXCmdMsgStruct command;
    command.listKind = 3;
    // The header is 0x7532 = 30002, then the client id, then type 0x402. It is followed by
    // listKind as one byte and a trailing zero u16 that the test leaves at its default.
    EXPECT_EQ(stamped(command), (Bytes{0x32, 0x75, 0x03, 0x02, 0x02, 0x04, 0x03, 0x00, 0x00}));
}

TEST(CommandBytesTest, StatusAtExit) {
    UIStatusXCmdMsgStruct command;
    command.state = 0;
    command.requestedAccess = 0;
    command.userName = L"alice";
    command.processId = 0x1234;
    command.channelName = L"1262304000123";
    command.locale = L"en-US";
    EXPECT_EQ(stamped(command), ByteWriter()
                                    .header(30004, kClientId, 0x410)
                                    .u8(0).u16(0).text(L"alice").u32(0x1234)
                                    .text(L"1262304000123").text(L"en-US")
                                    .bytes());
}

TEST(CommandBytesTest, ProcessTrusteeInWireOrder) {
    UIProcessTrusteeXCmdMsgStruct command;
    // The four byte fields and the two texts go out first, in declaration order. flag2, text3 and
    // flag3 follow, and a zero u16 the test does not set closes the command.
    command.action = 12;
    command.flag1 = 1;
    command.value3 = 0;
    command.value4 = 1;
    command.text1 = L"c:\\app\\tool.exe";
    command.text2 = L"key";
    command.flag2 = 0;
    command.text3 = L"Tool";
    command.flag3 = 1;
    EXPECT_EQ(stamped(command), ByteWriter()
                                    .header(30003, kClientId, 0x403)
                                    .u8(12).u8(1).u8(0).u8(1)
                                    .text(L"c:\\app\\tool.exe").text(L"key")
                                    .u8(0).text(L"Tool").u8(1).u16(0)
                                    .bytes());
}

TEST(CommandBytesTest, ProcessProcessRegistersTheUserInterface) {
    UIProcessProcessXCmdMsgStruct command;
    command.action = 14;
    // 4321 packs as E1 10 00 00, and the u64 nodeId of 0 is still written as eight bytes.
    command.processId = 4321;
    command.nodeId = 0;
    command.value1 = 0;
    command.path = L"C:\\PROGRAM FILES\\KWZ\\KWZTPNUI.EXE";
    command.value2 = 13;
    EXPECT_EQ(stamped(command), ByteWriter()
                                    .header(30003, kClientId, 0x405)
                                    .u8(14).u32(4321).u64(0).u8(0)
                                    .text(L"C:\\PROGRAM FILES\\KWZ\\KWZTPNUI.EXE").u8(13).u16(0)
                                    .bytes());
}

TEST(CommandBytesTest, ShutdownCarriesTimeAndPassword) {
    ShutdownXCmdMsgStruct command;
    // Written as eight little-endian bytes right after the header.
    command.timeStamp = 0x01CA8A755C6E0000;
    command.encodedPassword = L"QUJD";
    EXPECT_EQ(stamped(command), ByteWriter()
                                    .header(30001, kClientId, 1)
                                    .u64(0x01CA8A755C6E0000).text(L"QUJD")
                                    .bytes());
    // The password never appears in the text form.
    EXPECT_EQ(command.toString(), L"type=1");
}

TEST(CommandBytesTest, DetectedNodeAndAutoremoveStatus) {
    UIProcessDetectedNodeXCmdMsgStruct node;
    node.action = 9;
    // The node id's eight distinct bytes would show any swapped or truncated 64-bit write.
    node.nodeId = 0x8877665544332211;
    node.value = 1;
    EXPECT_EQ(stamped(node),
              ByteWriter()
                  .header(30001, kClientId, 0x406)
                  .u8(9).u64(0x8877665544332211).u8(1)
                  .bytes());

    UIAutoremoveStatusXCmdMsgStruct autoremove;
    // Three byte flags in field order, 1, 0, 1.
    autoremove.autoRemoveMalware = 1;
    autoremove.autoSubmissions = 0;
    autoremove.autoUpdateInternalConfig = 1;
    EXPECT_EQ(stamped(autoremove),
              ByteWriter().header(30001, kClientId, 0x409).u8(1).u8(0).u8(1).bytes());
}

}  // namespace
}  // namespace kerneltest
