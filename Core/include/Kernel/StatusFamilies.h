/*
 * Declares the four family bases through one template that fixes each family's message type and
 * adds the status as its only field, then one class per member status. Each member passes its
 * layout number and its own status to the family base's protected constructor, so a member's type
 * always comes from its family and only the status tells members apart. A member with fields
 * derives from FieldList over itself and its family base and lists those fields in its own
 * fields(). The two members with nothing beyond the status, TrusteeAddedMsgStruct and
 * RIDRemoveStartedMsgStruct, derive from the family base directly.
 */
#pragma once
// The message families whose first field, a status byte, decides the class: trustees (allowed
// items, type 6), quarantined items (RIDs, type 7), monitored processes (PIDs, type 8) and software
// updates (type 14). Each family's base class holds the header and the status only; the factory
// reads a message through it to choose the member.
//
// Field names follow Kernel/AgentMessages.h.
#include <cstdint>
#include <string>

#include "Kernel/FieldList.h"
#include "Kernel/MessageTypes.h"

namespace vq {

// Family is the concrete base class, handed on to FieldList; Type is fixed here, so every class of
// a family carries the same type number. For example, a type 7 message with status 4 matches
// RIDRemovedMsgStruct, while status 2 matches none of the RID members below.
template <class Family, std::uint16_t Type>
class StatusFamily : public FieldList<Family> {
public:
    // Starts as the member's own status (0 in a probe); nothing in this header changes it after
    // construction.
    std::uint8_t status;
    // Lists only the status: members list their own fields in their own fields(), and none of them
    // lists the status again.
    template <class Field> void fields(Field&& field) { field(status); }

protected:
    // Protected so that only the family bases and their members build a family object with a
    // chosen version and status; the version comes before the status.
    StatusFamily(std::uint16_t version, std::uint8_t memberStatus)
        : FieldList<Family>(Type, version), status(memberStatus) {}
};

// The family bases: default-constructed, they are the probes (version 0, status 0).
class TrusteeChangedMsgStruct
    : public StatusFamily<TrusteeChangedMsgStruct, MessageType::TrusteeChanged> {
public:
    TrusteeChangedMsgStruct() : StatusFamily(0, 0) {}
protected:
    // The constructor every member reaches with its layout number and status;
    // TrusteeAddedMsgStruct calls it directly, the others through FieldList with the same two
    // arguments.
    TrusteeChangedMsgStruct(std::uint16_t version, std::uint8_t memberStatus)
        : StatusFamily(version, memberStatus) {}
};

class RIDChangedMsgStruct : public StatusFamily<RIDChangedMsgStruct, MessageType::RIDChanged> {
public:
    RIDChangedMsgStruct() : StatusFamily(0, 0) {}
protected:
    RIDChangedMsgStruct(std::uint16_t version, std::uint8_t memberStatus)
        : StatusFamily(version, memberStatus) {}
};

class PIDChangedMsgStruct : public StatusFamily<PIDChangedMsgStruct, MessageType::PIDChanged> {
public:
    PIDChangedMsgStruct() : StatusFamily(0, 0) {}
protected:
    PIDChangedMsgStruct(std::uint16_t version, std::uint8_t memberStatus)
        : StatusFamily(version, memberStatus) {}
};

class SoftwareUpdateCommandStruct
    : public StatusFamily<SoftwareUpdateCommandStruct, MessageType::SoftwareUpdateCommand> {
public:
    SoftwareUpdateCommandStruct() : StatusFamily(0, 0) {}
protected:
    SoftwareUpdateCommandStruct(std::uint16_t version, std::uint8_t memberStatus)
        : StatusFamily(version, memberStatus) {}
};

// Allowed items (trustees).

class TrusteeListItemAddedMsgStruct
    : public FieldList<TrusteeListItemAddedMsgStruct, TrusteeChangedMsgStruct> {
public:
    // Status 0 of type 6, with layout number 4.
    TrusteeListItemAddedMsgStruct() : FieldList(layoutVersion(4), TrusteeStatus::ListItemAdded) {}
    std::wstring trusteeId;
    std::wstring date;
    std::wstring path;
    std::wstring text4;
    std::wstring text5;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::uint8_t flag3 = 0;
    std::uint16_t number1 = 0;
    // The order of these calls, five texts, three flags, then number1, is the order any field
    // functor sees; moving a call reorders the fields for every pass.
    template <class Field> void fields(Field&& field) {
        field(trusteeId); field(date); field(path); field(text4); field(text5);
        field(flag1); field(flag2); field(flag3); field(number1);
    }
};

class TrusteeEndOfListMsgStruct
    : public FieldList<TrusteeEndOfListMsgStruct, TrusteeChangedMsgStruct> {
public:
    // The three end-of-list classes (trustees, RIDs, PIDs) share this shape: layout number 2 and a
    // single 16-bit number1.
    TrusteeEndOfListMsgStruct() : FieldList(layoutVersion(2), TrusteeStatus::EndOfList) {}
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) { field(number1); }
};

class TrusteeAddedMsgStruct : public TrusteeChangedMsgStruct {
public:
    // Carries nothing past the header and the status, so it skips FieldList and calls the family
    // base's constructor itself.
    TrusteeAddedMsgStruct() : TrusteeChangedMsgStruct(layoutVersion(1), TrusteeStatus::Added) {}
};

// Quarantined items (RIDs).

class RIDListItemAddedMsgStruct : public FieldList<RIDListItemAddedMsgStruct, RIDChangedMsgStruct> {
public:
    // Status 0 of type 7, with layout number 4, one above RIDRemovedMsgStruct.
    RIDListItemAddedMsgStruct() : FieldList(layoutVersion(4), RIDStatus::ListItemAdded) {}
    std::wstring rid;
    std::wstring date;
    std::wstring text3, text4, text5, text6, text7, text8;
    std::wstring removalDetails;
    std::uint32_t number1 = 0;
    std::uint16_t number2 = 0;
    std::uint32_t number3 = 0;
    std::uint32_t number4 = 0;
    std::uint16_t number5 = 0;
    template <class Field> void fields(Field&& field) {
        field(rid); field(date);
        field(text3); field(text4); field(text5); field(text6); field(text7); field(text8);
        field(removalDetails);
        // Nine texts come first, then numbers of 32, 16, 32, 32 and 16 bits in that order.
        field(number1); field(number2); field(number3); field(number4); field(number5);
    }
};

class RIDEndOfListMsgStruct : public FieldList<RIDEndOfListMsgStruct, RIDChangedMsgStruct> {
public:
    RIDEndOfListMsgStruct() : FieldList(layoutVersion(2), RIDStatus::EndOfList) {}
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) { field(number1); }
};

class RIDRemoveStartedMsgStruct : public RIDChangedMsgStruct {
public:
    // Like TrusteeAddedMsgStruct, a status-only member: layout number 1, no fields of its own.
    RIDRemoveStartedMsgStruct() : RIDChangedMsgStruct(layoutVersion(1), RIDStatus::RemoveStarted) {}
};

// The list item's layout without its last 16-bit number.
class RIDRemovedMsgStruct : public FieldList<RIDRemovedMsgStruct, RIDChangedMsgStruct> {
public:
    // Layout number 3, against the list item's 4.
    RIDRemovedMsgStruct() : FieldList(layoutVersion(3), RIDStatus::Removed) {}
    std::wstring rid;
    std::wstring date;
    std::wstring text3, text4, text5, text6, text7, text8;
    std::wstring removalDetails;
    std::uint32_t number1 = 0;
    std::uint16_t number2 = 0;
    std::uint32_t number3 = 0;
    std::uint32_t number4 = 0;
    // Keep this list in step with RIDListItemAddedMsgStruct::fields: a change to the shared part
    // belongs in both.
    template <class Field> void fields(Field&& field) {
        field(rid); field(date);
        field(text3); field(text4); field(text5); field(text6); field(text7); field(text8);
        field(removalDetails);
        field(number1); field(number2); field(number3); field(number4);
    }
};

class RIDRestoredMsgStruct : public FieldList<RIDRestoredMsgStruct, RIDChangedMsgStruct> {
public:
    // Status 5, layout number 2: three texts and no numbers.
    RIDRestoredMsgStruct() : FieldList(layoutVersion(2), RIDStatus::Restored) {}
    std::wstring rid;
    std::wstring restorationDetails;
    std::wstring text3;
    template <class Field> void fields(Field&& field) {
        field(rid); field(restorationDetails); field(text3);
    }
};

class RIDDetailsMsgStruct : public FieldList<RIDDetailsMsgStruct, RIDChangedMsgStruct> {
public:
    // Status 6, the highest RID status: the item's rid and its removal details only.
    RIDDetailsMsgStruct() : FieldList(layoutVersion(1), RIDStatus::Details) {}
    std::wstring rid;
    std::wstring removalDetails;
    template <class Field> void fields(Field&& field) { field(rid); field(removalDetails); }
};

// Monitored processes (PIDs).

class PIDListItemAddedMsgStruct : public FieldList<PIDListItemAddedMsgStruct, PIDChangedMsgStruct> {
public:
    // Status 0 of type 8, with layout number 3.
    PIDListItemAddedMsgStruct() : FieldList(layoutVersion(3), PIDStatus::ListItemAdded) {}
    std::uint32_t processId = 0;
    std::uint64_t nodeId = 0;
    std::wstring text1, text2, text3;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::wstring text4, text5;
    std::uint8_t flag3 = 0;
    std::uint8_t flag4 = 0;
    std::uint16_t number1 = 0;
    // A 32-bit process id and a 64-bit node id lead; the texts and one-byte flags then alternate
    // in pairs, so a new field's place in this list decides what follows it.
    template <class Field> void fields(Field&& field) {
        field(processId); field(nodeId); field(text1); field(text2); field(text3);
        field(flag1); field(flag2); field(text4); field(text5); field(flag3); field(flag4);
        field(number1);
    }
};

class PIDEndOfListMsgStruct : public FieldList<PIDEndOfListMsgStruct, PIDChangedMsgStruct> {
public:
    PIDEndOfListMsgStruct() : FieldList(layoutVersion(2), PIDStatus::EndOfList) {}
    std::uint16_t number1 = 0;
    template <class Field> void fields(Field&& field) { field(number1); }
};

// Software updates.

class SoftwareUpdateAvailableStruct
    : public FieldList<SoftwareUpdateAvailableStruct, SoftwareUpdateCommandStruct> {
public:
    // Status 0 of type 14; each software-update member has layout number 1 except the error, which
    // has 2.
    SoftwareUpdateAvailableStruct()
        : FieldList(layoutVersion(1), SoftwareUpdateStatus::Available) {}
    std::wstring text1, text2, text3, text4;
    template <class Field> void fields(Field&& field) {
        field(text1); field(text2); field(text3); field(text4);
    }
};

class SoftwareUpdateUnavailableStruct
    : public FieldList<SoftwareUpdateUnavailableStruct, SoftwareUpdateCommandStruct> {
public:
    SoftwareUpdateUnavailableStruct()
        : FieldList(layoutVersion(1), SoftwareUpdateStatus::Unavailable) {}
    std::wstring text1;
    template <class Field> void fields(Field&& field) { field(text1); }
};

class SoftwareUpdateErrorStruct
    : public FieldList<SoftwareUpdateErrorStruct, SoftwareUpdateCommandStruct> {
public:
    // The whole member is one 64-bit error code.
    SoftwareUpdateErrorStruct() : FieldList(layoutVersion(2), SoftwareUpdateStatus::Error) {}
    std::uint64_t errorCode = 0;
    template <class Field> void fields(Field&& field) { field(errorCode); }
};

class SoftwareUpdateDownloadedStruct
    : public FieldList<SoftwareUpdateDownloadedStruct, SoftwareUpdateCommandStruct> {
public:
    SoftwareUpdateDownloadedStruct()
        : FieldList(layoutVersion(1), SoftwareUpdateStatus::Downloaded) {}
    std::wstring installerPath;
    template <class Field> void fields(Field&& field) { field(installerPath); }
};

class SoftwareUpdateBlockStruct
    : public FieldList<SoftwareUpdateBlockStruct, SoftwareUpdateCommandStruct> {
public:
    SoftwareUpdateBlockStruct() : FieldList(layoutVersion(1), SoftwareUpdateStatus::Block) {}
    std::uint64_t number1 = 0;
    // The only floating-point field in these families; the other numbers here are all unsigned
    // integers.
    double number2 = 0.0;
    template <class Field> void fields(Field&& field) { field(number1); field(number2); }
};

class SoftwareUpdateEventStruct
    : public FieldList<SoftwareUpdateEventStruct, SoftwareUpdateCommandStruct> {
public:
    SoftwareUpdateEventStruct() : FieldList(layoutVersion(1), SoftwareUpdateStatus::Event) {}
    // Two 32-bit numbers, in the order listed.
    std::uint32_t number1 = 0;
    std::uint32_t number2 = 0;
    template <class Field> void fields(Field&& field) { field(number1); field(number2); }
};

}  // namespace vq
