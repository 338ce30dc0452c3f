/*
 * Each class pairs a command type with its layout number and, when the command carries data, names
 * its fields in the order fields() visits them. Ten classes derive from FieldList over themselves;
 * the five field-less commands (reboot, reboot later, check for update, download update, cancel
 * update) derive from Container directly, so only their type and layout number travel.
 * LogFeatureInfo has no class here.
 */
#pragma once
// The commands the user interface, the watcher service and the command programs send to the
// agent, one class per command. The command channel fills every field, stamps its client id as
// the sender id and packs the command.
//
// Fields are named as the catalogue names them; unnamed 16-bit numbers are number1.
#include <cstdint>
#include <string>

#include "Kernel/FieldList.h"
#include "Kernel/MessageTypes.h"

namespace vq {

class ShutdownXCmdMsgStruct : public FieldList<ShutdownXCmdMsgStruct> {
public:
    // A command's FieldList takes the command type first and the layout number second, the reverse
    // of a status-family member, which passes its layout number and status.
    ShutdownXCmdMsgStruct() : FieldList(CommandType::Shutdown, layoutVersion(1)) {}
    std::uint64_t timeStamp = 0;  // FILETIME: 100-nanosecond intervals since 1601, UTC
    std::wstring encodedPassword;
    // The 64-bit time stamp comes before the text.
    template <class Field> void fields(Field&& field) { field(timeStamp); field(encodedPassword); }
};

class UIRebootXCmdMsgStruct : public Container {
public:
    // Field-less: deriving from Container directly, only the type and layout number 1 travel.
    UIRebootXCmdMsgStruct() : Container(CommandType::Reboot, layoutVersion(1)) {}
};

class UIRequestInfoXCmdMsgStruct : public FieldList<UIRequestInfoXCmdMsgStruct> {
public:
    UIRequestInfoXCmdMsgStruct() : FieldList(CommandType::RequestInfo, layoutVersion(2)) {}
    std::uint8_t listKind = 0;
    std::uint16_t number1 = 0;
    // One byte, then one 16-bit number.
    template <class Field> void fields(Field&& field) { field(listKind); field(number1); }
};

class UIProcessTrusteeXCmdMsgStruct : public FieldList<UIProcessTrusteeXCmdMsgStruct> {
public:
    UIProcessTrusteeXCmdMsgStruct() : FieldList(CommandType::ProcessTrustee, layoutVersion(3)) {}
    std::uint8_t action = 0;
    std::uint8_t flag1 = 0;
    std::uint8_t value3 = 0;
    std::uint8_t value4 = 0;
    std::wstring text1;
    std::wstring text2;
    std::uint8_t flag2 = 0;
    std::wstring text3;
    std::uint8_t flag3 = 0;
    std::uint16_t number1 = 0;
    // Ten fields, four bytes leading, then texts and one-byte flags interleaved, ending with
    // number1; the call order here is the order every pass follows.
    template <class Field> void fields(Field&& field) {
        field(action); field(flag1); field(value3); field(value4); field(text1); field(text2);
        field(flag2); field(text3); field(flag3); field(number1);
    }
};

class UIProcessRidXCmdMsgStruct : public FieldList<UIProcessRidXCmdMsgStruct> {
public:
    UIProcessRidXCmdMsgStruct() : FieldList(CommandType::ProcessRid, layoutVersion(2)) {}
    std::uint8_t action = 0;
    std::uint8_t value = 0;
    std::wstring rid;
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) {
        // Two bytes, the rid text, then number1.
        field(action); field(value); field(rid); field(number1);
    }
};

class UIProcessProcessXCmdMsgStruct : public FieldList<UIProcessProcessXCmdMsgStruct> {
public:
    UIProcessProcessXCmdMsgStruct() : FieldList(CommandType::ProcessProcess, layoutVersion(3)) {}
    std::uint8_t action = 0;
    std::uint32_t processId = 0;
    std::uint64_t nodeId = 0;
    std::uint8_t value1 = 0;
    std::wstring path;
    std::uint8_t value2 = 0;
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) {
        // processId is 32 bits and nodeId 64 bits, as in PIDListItemAddedMsgStruct.
        field(action); field(processId); field(nodeId); field(value1); field(path); field(value2);
        field(number1);
    }
};

class UIProcessDetectedNodeXCmdMsgStruct : public FieldList<UIProcessDetectedNodeXCmdMsgStruct> {
public:
    UIProcessDetectedNodeXCmdMsgStruct()
        : FieldList(CommandType::ProcessDetectedNode, layoutVersion(1)) {}
    std::uint8_t action = 0;
    std::uint64_t nodeId = 0;
    std::uint8_t value = 0;
    template <class Field> void fields(Field&& field) {
        // A byte, the 64-bit node id, then a byte.
        field(action); field(nodeId); field(value);
    }
};

class UIAutoremoveStatusXCmdMsgStruct : public FieldList<UIAutoremoveStatusXCmdMsgStruct> {
public:
    UIAutoremoveStatusXCmdMsgStruct()
        : FieldList(CommandType::AutoremoveStatus, layoutVersion(1)) {}
    std::uint8_t autoRemoveMalware = 0;
    std::uint8_t autoSubmissions = 0;
    std::uint8_t autoUpdateInternalConfig = 0;
    template <class Field> void fields(Field&& field) {
        // Three one-byte settings, in this order.
        field(autoRemoveMalware); field(autoSubmissions); field(autoUpdateInternalConfig);
    }
};

class UIRebootLaterXCmdMsgStruct : public Container {
public:
    // Field-less, like UIRebootXCmdMsgStruct.
    UIRebootLaterXCmdMsgStruct() : Container(CommandType::RebootLater, layoutVersion(1)) {}
};

class UICheckForUpdateXCmdMsgStruct : public Container {
public:
    UICheckForUpdateXCmdMsgStruct() : Container(CommandType::CheckForUpdate, layoutVersion(1)) {}
};

class UIDownloadUpdateXCmdMsgStruct : public Container {
public:
    UIDownloadUpdateXCmdMsgStruct() : Container(CommandType::DownloadUpdate, layoutVersion(1)) {}
};

class UIStatusXCmdMsgStruct : public FieldList<UIStatusXCmdMsgStruct> {
public:
    // Layout number 4, the highest among these commands.
    UIStatusXCmdMsgStruct() : FieldList(CommandType::UIStatus, layoutVersion(4)) {}
    std::uint8_t state = 0;             // 1 at start, 0 at exit
    std::uint16_t requestedAccess = 0;  // 2: primary access
    std::wstring userName;
    std::uint32_t processId = 0;
    std::wstring channelName;
    std::wstring locale;
    template <class Field> void fields(Field&& field) {
        // The order mixes widths: a byte, a 16-bit number, a text, a 32-bit process id, then two
        // texts.
        field(state); field(requestedAccess); field(userName); field(processId);
        field(channelName); field(locale);
    }
};

class UIProcessNotificationXCmdMsgStruct : public FieldList<UIProcessNotificationXCmdMsgStruct> {
public:
    UIProcessNotificationXCmdMsgStruct()
        : FieldList(CommandType::ProcessNotification, layoutVersion(1)) {}
    std::wstring notificationKey;
    std::uint32_t response = 0;
    // The text comes before the 32-bit response.
    template <class Field> void fields(Field&& field) { field(notificationKey); field(response); }
};

class UISubmitCustomerFolderXCmdMsgStruct : public FieldList<UISubmitCustomerFolderXCmdMsgStruct> {
public:
    UISubmitCustomerFolderXCmdMsgStruct()
        : FieldList(CommandType::SubmitCustomerFolder, layoutVersion(2)) {}
    std::wstring folder;
    std::wstring text2;
    std::wstring text3;
    // Three texts, the folder first.
    template <class Field> void fields(Field&& field) { field(folder); field(text2); field(text3); }
};

class UICancelUpdateXCmdMsgStruct : public Container {
public:
    // Field-less, like UIRebootXCmdMsgStruct.
    UICancelUpdateXCmdMsgStruct() : Container(CommandType::CancelUpdate, layoutVersion(1)) {}
};

}  // namespace vq
