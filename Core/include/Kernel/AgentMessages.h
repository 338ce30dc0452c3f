/*
 * Declares each message the agent sends as a class: the constructor fixes its type and layout
 * version, which travel in the six-byte header, and `fields` names its members in wire order.
 * Every size, write and read pass calls that list after the header. Messages that carry a list
 * derive from CDynamicContainer, and their elements derive from ElementRecord, so elements travel
 * as bare fields without a header. Classes derived straight from Container have no fields, so
 * their type alone is the message.
 */
#pragma once
// The messages the agent sends to the user interface, one class per type. The status families
// (types 6, 7, 8 and 14) are in Kernel/StatusFamilies.h.
//
// Fields are named as the agent's catalogue names them; where it leaves a field unnamed, texts are
// text1, text2 ..., numbers number1, number2 ... and bytes flag1, flag2 ... in wire order.
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/FieldList.h"
#include "Kernel/MessageTypes.h"

namespace vq {

// Type 2. The tray program also builds these itself, from templates, for its notification queues.
class NotificationMsgStruct : public FieldList<NotificationMsgStruct> {
public:
    // layoutVersion(1) is 30000 + 1, so this message travels with version 30001 in its header.
    NotificationMsgStruct() : FieldList(MessageType::Notification, layoutVersion(1)) {}
    std::uint8_t flags = 0;
    std::wstring key;
    std::wstring title;
    std::wstring body;
    std::uint32_t durationSeconds = 0;
    std::uint64_t expiryTime = 0;  // seconds since 1970, UTC
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t displayCount = 0;
    // Each pass calls `field` on these members in exactly this order, so moving a line changes the
    // wire format. Each integer's kind follows its C++ size: flags as UInt8, durationSeconds as
    // UInt32, expiryTime as UInt64, width as UInt16.
    template <class Field> void fields(Field&& field) {
        field(flags); field(key); field(title); field(body); field(durationSeconds);
        field(expiryTime); field(width); field(height); field(displayCount);
    }
};

// No fields: the pass writes or reads only the header, and the receiver acts on the type alone.
class AgentStartedMsgStruct : public Container {
public:
    AgentStartedMsgStruct() : Container(MessageType::AgentStarted, layoutVersion(1)) {}
};

class AgentStoppingMsgStruct : public FieldList<AgentStoppingMsgStruct> {
public:
    // Travels as 30002; a sender's layout of another number is not this class's own version.
    AgentStoppingMsgStruct() : FieldList(MessageType::AgentStopping, layoutVersion(2)) {}
    // The reason an agent refuses to stop when the shutdown command's password is not its own.
    static constexpr std::uint64_t PASSWORD_INVALID = 86;
    std::uint64_t stopResult = 0;  // 0: the agent stops; else the reason in the low 32 bits
    template <class Field> void fields(Field&& field) { field(stopResult); }
};

class RebootRequiredMsgStruct : public Container {
public:
    RebootRequiredMsgStruct() : Container(MessageType::RebootRequired, layoutVersion(1)) {}
};

class MalwareDetectedMsgStruct : public FieldList<MalwareDetectedMsgStruct> {
public:
    MalwareDetectedMsgStruct() : FieldList(MessageType::MalwareDetected, layoutVersion(4)) {}
    // nodeId and secondId lead the record, ahead of the seven texts.
    std::uint64_t nodeId = 0;
    std::uint64_t secondId = 0;
    std::wstring text1, text2, text3, text4, text5, text6, text7;
    std::uint32_t number1 = 0;
    std::uint16_t number2 = 0;
    std::uint32_t number3 = 0;
    std::uint32_t number4 = 0;
    template <class Field> void fields(Field&& field) {
        field(nodeId); field(secondId);
        field(text1); field(text2); field(text3); field(text4); field(text5); field(text6);
        field(text7);
        // number2 is 16-bit and sits between 32-bit numbers, so its declared type decides its
        // kind.
        field(number1); field(number2); field(number3); field(number4);
    }
};

class AgentShutdownDetectedMsgStruct : public Container {
public:
    AgentShutdownDetectedMsgStruct()
        : Container(MessageType::AgentShutdownDetected, layoutVersion(1)) {}
};

class NumberOfAttacksChangedMsgStruct : public FieldList<NumberOfAttacksChangedMsgStruct> {
public:
    // The UInt32 count comes first, then the UInt16 number1.
    NumberOfAttacksChangedMsgStruct()
        : FieldList(MessageType::NumberOfAttacksChanged, layoutVersion(2)) {}
    std::uint32_t count = 0;
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) { field(count); field(number1); }
};

// One characteristic of the agent's configuration, an element of ConfigDataMsgStruct's list.
class CharacteristicDescriptionStruct
    : public FieldList<CharacteristicDescriptionStruct, ElementRecord> {
public:
    // As an ElementRecord this element's own serialize adds nothing, so only these four fields
    // travel, once per list entry.
    std::wstring text1;
    std::wstring text2;
    std::uint32_t number1 = 0;
    std::wstring text3;
    template <class Field> void fields(Field&& field) {
        field(text1); field(text2); field(number1); field(text3);
    }
};

class ConfigDataMsgStruct
    : public FieldList<ConfigDataMsgStruct, CDynamicContainer<CharacteristicDescriptionStruct>> {
public:
    ConfigDataMsgStruct() : FieldList(MessageType::ConfigData, layoutVersion(3)) {}
    std::uint32_t behaviourCount = 0;
    std::uint32_t characteristicCount = 0;
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) {
        // `elements` comes last: the list writes its own count and then each element's four
        // fields. Nothing here ties that count to characteristicCount, which travels separately.
        // Reading appends, so a reused object keeps its earlier elements.
        field(behaviourCount); field(characteristicCount); field(number1); field(elements);
    }
};

class NumberProcessesMsgStruct : public FieldList<NumberProcessesMsgStruct> {
public:
    NumberProcessesMsgStruct() : FieldList(MessageType::NumberProcesses, layoutVersion(2)) {}
    std::uint32_t count = 0;
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) { field(count); field(number1); }
};

class ImageChangedMsgStruct : public FieldList<ImageChangedMsgStruct> {
public:
    ImageChangedMsgStruct() : FieldList(MessageType::ImageChanged, layoutVersion(3)) {}
    std::wstring text1;
    std::wstring text2;
    std::wstring path;
    std::wstring text4;
    std::wstring text5;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::uint8_t flag3 = 0;
    template <class Field> void fields(Field&& field) {
        field(text1); field(text2); field(path); field(text4); field(text5);
        field(flag1); field(flag2); field(flag3);
    }
};

class ConfigListVersionMsgStruct : public FieldList<ConfigListVersionMsgStruct> {
public:
    ConfigListVersionMsgStruct() : FieldList(MessageType::ConfigListVersion, layoutVersion(2)) {}
    std::wstring versionText;
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) { field(versionText); field(number1); }
};

// The one message that also reads the older layouts of its class: fields the sender's layout
// lacks take the defaults below.
class AgentReadyMsgStruct : public FieldList<AgentReadyMsgStruct> {
public:
    // Travels as 30004; this class's own reads and writes use all four fields.
    AgentReadyMsgStruct() : FieldList(MessageType::AgentReady, layoutVersion(4)) {}
    // The member initialisers apply to a freshly built object; the "absent" values are what the
    // older layouts leave.
    std::uint16_t number1 = 13;   // from layout 1; absent: 0
    std::uint8_t flag1 = 0;       // from layout 2; absent: 1
    std::uint32_t number2 = 0;    // from layout 3; absent: 0
    std::wstring text1;           // from layout 4; absent: "[unknown]"
    template <class Field> void fields(Field&& field) {
        field(number1); field(flag1); field(number2); field(text1);
    }
    // Used for the pass when a received version differs from 30004; a result of 0 means that
    // version cannot be read.
    std::uint32_t serializeVersion(SerializeMode mode, std::uint16_t version) override;
};

// One parameter of a reportable event, an element of ReportableEventMsgStruct's list.
class ParameterDescriptionStruct : public FieldList<ParameterDescriptionStruct, ElementRecord> {
public:
    std::wstring name;
    std::wstring value;
    // Each parameter is a name and value pair, with no header of its own.
    template <class Field> void fields(Field&& field) { field(name); field(value); }
};

class ReportableEventMsgStruct
    : public FieldList<ReportableEventMsgStruct, CDynamicContainer<ParameterDescriptionStruct>> {
public:
    ReportableEventMsgStruct() : FieldList(MessageType::ReportableEvent, layoutVersion(1)) {}
    std::wstring eventName;
    // The event name precedes the list's count and its parameters.
    template <class Field> void fields(Field&& field) { field(eventName); field(elements); }
};

// Its data block travels exactly when both the data flag and the data length are non-zero, and is
// then data-length bytes long.
class BehavioralEventGeneratedMsgStruct : public FieldList<BehavioralEventGeneratedMsgStruct> {
public:
    BehavioralEventGeneratedMsgStruct()
        : FieldList(MessageType::BehavioralEventGenerated, layoutVersion(1)) {}
    // The text and number fields interleave, so each member's position in `fields` fixes where it
    // sits on the wire.
    std::wstring text1;
    std::uint16_t number1 = 0;
    std::wstring text2;
    std::uint32_t number2 = 0;
    std::uint64_t number3 = 0;
    std::wstring text3;
    std::uint16_t number4 = 0;
    std::wstring text4;
    std::uint32_t number5 = 0;
    std::uint64_t number6 = 0;
    std::wstring text5;
    std::uint64_t number7 = 0;
    std::uint8_t flag1 = 0;
    std::uint32_t number8 = 0;
    std::uint64_t number9 = 0;
    std::wstring text6;
    std::wstring text7;
    std::uint32_t dataFlag = 0;
    std::uint32_t dataLength = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t number10 = 0;
    template <class Field> void fields(Field&& field) {
        field(text1); field(number1); field(text2); field(number2); field(number3); field(text3);
        field(number4); field(text4); field(number5); field(number6); field(text5); field(number7);
        field(flag1); field(number8); field(number9); field(text6); field(text7);
        // Both values must come before the block: during a read they are filled by these calls,
        // and only then is the RawField on the next line built from them.
        field(dataFlag); field(dataLength);
        // The length is taken from members already handled in this pass. dataFlag 1 and dataLength
        // 12 give 12 raw bytes; dataFlag 0 with dataLength 12 gives length 0, so the block is
        // absent although dataLength still travels.
        field(RawField{data, dataFlag != 0 ? dataLength : 0});
        // Stands after the data block, so a block length that differs between sender and reader
        // moves where number10 is read.
        field(number10);
    }
};

class ClientRegistrationMsgStruct : public FieldList<ClientRegistrationMsgStruct> {
public:
    ClientRegistrationMsgStruct() : FieldList(MessageType::ClientRegistration, layoutVersion(1)) {}
    // Two UInt16 fields follow the header, clientId first.
    std::uint16_t clientId = 0;
    std::uint16_t accessLevel = 0;  // 2: primary access
    template <class Field> void fields(Field&& field) { field(clientId); field(accessLevel); }
};

class RIDConfirmationMsgStruct : public FieldList<RIDConfirmationMsgStruct> {
public:
    RIDConfirmationMsgStruct() : FieldList(MessageType::RIDConfirmation, layoutVersion(1)) {}
    // Fields in order: number1, number2, text1, number3.
    std::uint16_t number1 = 0;
    std::uint16_t number2 = 0;
    std::wstring text1;
    std::uint16_t number3 = 0;
    template <class Field> void fields(Field&& field) {
        field(number1); field(number2); field(text1); field(number3);
    }
};

class TrusteeConfirmationMsgStruct : public FieldList<TrusteeConfirmationMsgStruct> {
public:
    TrusteeConfirmationMsgStruct()
        : FieldList(MessageType::TrusteeConfirmation, layoutVersion(1)) {}
    // After the two leading numbers, the three texts each travel followed by their own flag byte.
    std::uint16_t number1 = 0;
    std::uint16_t number2 = 0;
    std::wstring text1;
    std::uint8_t flag1 = 0;
    std::wstring text2;
    std::uint8_t flag2 = 0;
    std::wstring text3;
    std::uint8_t flag3 = 0;
    std::uint16_t number3 = 0;
    template <class Field> void fields(Field&& field) {
        field(number1); field(number2); field(text1); field(flag1); field(text2); field(flag2);
        field(text3); field(flag3); field(number3);
    }
};

class ProcessConfirmationMsgStruct : public FieldList<ProcessConfirmationMsgStruct> {
public:
    ProcessConfirmationMsgStruct()
        : FieldList(MessageType::ProcessConfirmation, layoutVersion(1)) {}
    // number3 is 32-bit, and text1 comes before the closing 16-bit number4.
    std::uint16_t number1 = 0;
    std::uint16_t number2 = 0;
    std::uint32_t number3 = 0;
    std::wstring text1;
    std::uint16_t number4 = 0;
    template <class Field> void fields(Field&& field) {
        field(number1); field(number2); field(number3); field(text1); field(number4);
    }
};

class RIDListUpdateMsgStruct : public Container {
public:
    // Header-only messages like this one and the two below carry no list; their type is the whole
    // notice.
    RIDListUpdateMsgStruct() : Container(MessageType::RIDListUpdate, layoutVersion(1)) {}
};

class TrusteeListUpdateMsgStruct : public Container {
public:
    TrusteeListUpdateMsgStruct() : Container(MessageType::TrusteeListUpdate, layoutVersion(1)) {}
};

class ProcessListUpdateMsgStruct : public Container {
public:
    ProcessListUpdateMsgStruct() : Container(MessageType::ProcessListUpdate, layoutVersion(1)) {}
};

class RebootStillNeededMsgStruct : public Container {
public:
    // Header only, like RebootRequiredMsgStruct, but with its own type.
    RebootStillNeededMsgStruct() : Container(MessageType::RebootStillNeeded, layoutVersion(1)) {}
};

class GetFunctionalityValueMsgStruct : public FieldList<GetFunctionalityValueMsgStruct> {
public:
    // Travels as 30002.
    GetFunctionalityValueMsgStruct()
        : FieldList(MessageType::GetFunctionalityValue, layoutVersion(2)) {}
    // Fields in order: number1 (UInt32), text1, number2 (UInt16).
    std::uint32_t number1 = 0;
    std::wstring text1;
    std::uint16_t number2 = 0;
    template <class Field> void fields(Field&& field) {
        field(number1); field(text1); field(number2);
    }
};

class GetCharacteristicStateMsgStruct : public FieldList<GetCharacteristicStateMsgStruct> {
public:
    GetCharacteristicStateMsgStruct()
        : FieldList(MessageType::GetCharacteristicState, layoutVersion(1)) {}
    // Fields in order: the 32-bit number1, text1, three single-byte flags, and number2 (UInt16)
    // last.
    std::uint32_t number1 = 0;
    std::wstring text1;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::uint8_t flag3 = 0;
    std::uint16_t number2 = 0;
    template <class Field> void fields(Field&& field) {
        field(number1); field(text1); field(flag1); field(flag2); field(flag3); field(number2);
    }
};

}  // namespace vq
