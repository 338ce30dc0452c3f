/*
 * Turns a received byte block into the matching message object. createMessage reads the common
 * header, createByType picks a class by the header's type, and for four families the class is
 * picked by a status byte that is first read through the family's base class. The chosen object
 * then deserializes the whole block at the header's version. An unreadable block, an unknown type
 * or an unknown status yields nullptr, so callers get either a fully read message or nothing.
 */
#include "Kernel/MessageFactory.h"

#include "Kernel/MessageTypes.h"

namespace vq {

namespace {

// Builds an empty message; the bytes are read into it later by createMessage.
template <class Message>
std::unique_ptr<Message> make() {
    return std::make_unique<Message>();
}

// The status byte of a family message, read through the family's base class whatever the version
// in the header; false when the header and the status cannot be read.
template <class Family>
bool readStatus(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t& status) {
    // unpackFrom with sameVersion set runs the family class's own serialize, so that layout is
    // used for the probe; a return of 0 means the read failed.
    Family probe;
    if (probe.unpackFrom(bytes, length, true, 0) == 0) {
        return false;
    }
    status = probe.status;
    return true;
}

// Maps a header type to a fresh, still empty message. The four family types also get the bytes,
// because their class depends on the status inside them. A type that is not listed gives nullptr,
// which createMessage treats as a failed read.
std::unique_ptr<Container> createByType(std::uint16_t type, const std::uint8_t* bytes,
                                        std::uint32_t length) {
    switch (type) {
        case MessageType::Notification: return make<NotificationMsgStruct>();
        case MessageType::AgentStarted: return make<AgentStartedMsgStruct>();
        case MessageType::AgentStopping: return make<AgentStoppingMsgStruct>();
        case MessageType::RebootRequired: return make<RebootRequiredMsgStruct>();
        case MessageType::TrusteeChanged: return createTrusteeMessage(bytes, length);
        case MessageType::RIDChanged: return createRidMessage(bytes, length);
        case MessageType::PIDChanged: return createPidMessage(bytes, length);
        case MessageType::MalwareDetected: return make<MalwareDetectedMsgStruct>();
        case MessageType::AgentShutdownDetected: return make<AgentShutdownDetectedMsgStruct>();
        case MessageType::NumberOfAttacksChanged: return make<NumberOfAttacksChangedMsgStruct>();
        case MessageType::ConfigData: return make<ConfigDataMsgStruct>();
        case MessageType::NumberProcesses: return make<NumberProcessesMsgStruct>();
        case MessageType::SoftwareUpdateCommand: return createSoftwareUpdateMessage(bytes, length);
        case MessageType::ImageChanged: return make<ImageChangedMsgStruct>();
        case MessageType::ConfigListVersion: return make<ConfigListVersionMsgStruct>();
        case MessageType::AgentReady: return make<AgentReadyMsgStruct>();
        case MessageType::ReportableEvent: return make<ReportableEventMsgStruct>();
        case MessageType::BehavioralEventGenerated:
            return make<BehavioralEventGeneratedMsgStruct>();
        case MessageType::ClientRegistration: return make<ClientRegistrationMsgStruct>();
        case MessageType::RIDConfirmation: return make<RIDConfirmationMsgStruct>();
        case MessageType::TrusteeConfirmation: return make<TrusteeConfirmationMsgStruct>();
        case MessageType::ProcessConfirmation: return make<ProcessConfirmationMsgStruct>();
        case MessageType::RIDListUpdate: return make<RIDListUpdateMsgStruct>();
        case MessageType::TrusteeListUpdate: return make<TrusteeListUpdateMsgStruct>();
        case MessageType::ProcessListUpdate: return make<ProcessListUpdateMsgStruct>();
        case MessageType::RebootStillNeeded: return make<RebootStillNeededMsgStruct>();
        case MessageType::GetFunctionalityValue: return make<GetFunctionalityValueMsgStruct>();
        case MessageType::GetCharacteristicState: return make<GetCharacteristicStateMsgStruct>();
        default: return nullptr;
    }
}

}  // namespace

// Picks the trustee message class from the status byte of a TrusteeChanged message; an unreadable
// block or an unlisted status gives nullptr.
std::unique_ptr<TrusteeChangedMsgStruct> createTrusteeMessage(const std::uint8_t* bytes,
                                                              std::uint32_t length) {
    std::uint8_t status = 0;
    if (!readStatus<TrusteeChangedMsgStruct>(bytes, length, status)) {
        return nullptr;
    }
    switch (status) {
        case TrusteeStatus::ListItemAdded: return make<TrusteeListItemAddedMsgStruct>();
        case TrusteeStatus::EndOfList: return make<TrusteeEndOfListMsgStruct>();
        case TrusteeStatus::Added: return make<TrusteeAddedMsgStruct>();
        default: return nullptr;
    }
}

// Same scheme for RID messages: each of six statuses has its own class, and anything else, or a
// block whose status cannot be read, gives nullptr.
std::unique_ptr<RIDChangedMsgStruct> createRidMessage(const std::uint8_t* bytes,
                                                      std::uint32_t length) {
    std::uint8_t status = 0;
    if (!readStatus<RIDChangedMsgStruct>(bytes, length, status)) {
        return nullptr;
    }
    switch (status) {
        case RIDStatus::ListItemAdded: return make<RIDListItemAddedMsgStruct>();
        case RIDStatus::EndOfList: return make<RIDEndOfListMsgStruct>();
        case RIDStatus::RemoveStarted: return make<RIDRemoveStartedMsgStruct>();
        case RIDStatus::Removed: return make<RIDRemovedMsgStruct>();
        case RIDStatus::Restored: return make<RIDRestoredMsgStruct>();
        case RIDStatus::Details: return make<RIDDetailsMsgStruct>();
        default: return nullptr;
    }
}

// Same scheme for PID messages, where only list items and the end-of-list marker have a class.
std::unique_ptr<PIDChangedMsgStruct> createPidMessage(const std::uint8_t* bytes,
                                                      std::uint32_t length) {
    std::uint8_t status = 0;
    if (!readStatus<PIDChangedMsgStruct>(bytes, length, status)) {
        return nullptr;
    }
    switch (status) {
        case PIDStatus::ListItemAdded: return make<PIDListItemAddedMsgStruct>();
        case PIDStatus::EndOfList: return make<PIDEndOfListMsgStruct>();
        default: return nullptr;
    }
}

// Same scheme for software-update commands, with six statuses mapped to classes.
std::unique_ptr<SoftwareUpdateCommandStruct> createSoftwareUpdateMessage(const std::uint8_t* bytes,
                                                                         std::uint32_t length) {
    std::uint8_t status = 0;
    if (!readStatus<SoftwareUpdateCommandStruct>(bytes, length, status)) {
        return nullptr;
    }
    switch (status) {
        case SoftwareUpdateStatus::Available: return make<SoftwareUpdateAvailableStruct>();
        case SoftwareUpdateStatus::Unavailable: return make<SoftwareUpdateUnavailableStruct>();
        case SoftwareUpdateStatus::Error: return make<SoftwareUpdateErrorStruct>();
        case SoftwareUpdateStatus::Downloaded: return make<SoftwareUpdateDownloadedStruct>();
        case SoftwareUpdateStatus::Block: return make<SoftwareUpdateBlockStruct>();
        case SoftwareUpdateStatus::Event: return make<SoftwareUpdateEventStruct>();
        default: return nullptr;
    }
}

// Reads the block twice: once through a bare Container to learn the type and version, then in full
// through the chosen class. For example, a TrusteeChanged header whose status is Added ends up as
// a TrusteeAddedMsgStruct deserialized at the header's version.
std::unique_ptr<Container> createMessage(const std::uint8_t* bytes, std::uint32_t length) {
    Container header;
    if (header.unpackFrom(bytes, length, true, 0) == 0) {
        return nullptr;
    }
    std::unique_ptr<Container> message = createByType(header.getType(), bytes, length);
    // A message that was created but fails to deserialize is dropped here instead of being
    // returned half-filled.
    if (message == nullptr || message->deserialize(bytes, length, header.getVersion()) == 0) {
        return nullptr;
    }
    return message;
}

}  // namespace vq
