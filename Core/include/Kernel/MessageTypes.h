#pragma once
// The type numbers of the messages the agent sends, the status numbers of its message families,
// and the type numbers of the commands sent to it. They are part of the format shared with the
// agent.
#include <cstdint>

namespace vq {

namespace MessageType {
enum : std::uint16_t {
    Notification = 2,
    AgentStarted = 3,
    AgentStopping = 4,
    RebootRequired = 5,
    TrusteeChanged = 6,        // family: the status byte decides the class
    RIDChanged = 7,            // family
    PIDChanged = 8,            // family
    MalwareDetected = 9,
    AgentShutdownDetected = 10,
    NumberOfAttacksChanged = 11,
    ConfigData = 12,
    NumberProcesses = 13,
    SoftwareUpdateCommand = 14,  // family
    ImageChanged = 15,
    ConfigListVersion = 16,
    AgentReady = 17,
    ReportableEvent = 20,
    BehavioralEventGenerated = 21,
    ClientRegistration = 22,
    RIDConfirmation = 23,
    TrusteeConfirmation = 24,
    ProcessConfirmation = 25,
    RIDListUpdate = 26,
    TrusteeListUpdate = 27,
    ProcessListUpdate = 28,
    RebootStillNeeded = 29,
    GetFunctionalityValue = 40,
    GetCharacteristicState = 41,
};
}  // namespace MessageType

namespace TrusteeStatus {
enum : std::uint8_t { ListItemAdded = 0, EndOfList = 1, Added = 2 };
}

// There is no status 2 in this family.
namespace RIDStatus {
enum : std::uint8_t {
    ListItemAdded = 0, EndOfList = 1, RemoveStarted = 3, Removed = 4, Restored = 5, Details = 6
};
}

namespace PIDStatus {
enum : std::uint8_t { ListItemAdded = 0, EndOfList = 1 };
}

namespace SoftwareUpdateStatus {
enum : std::uint8_t {
    Available = 0, Unavailable = 1, Error = 2, Downloaded = 3, Block = 4, Event = 5
};
}

namespace CommandType {
enum : std::uint16_t {
    Shutdown = 1,
    LogFeatureInfo = 0x201,  // sent by the command programs only
    Reboot = 0x401,
    RequestInfo = 0x402,
    ProcessTrustee = 0x403,
    ProcessRid = 0x404,
    ProcessProcess = 0x405,
    ProcessDetectedNode = 0x406,
    AutoremoveStatus = 0x409,
    RebootLater = 0x40C,
    CheckForUpdate = 0x40D,
    DownloadUpdate = 0x40E,
    UIStatus = 0x410,
    ProcessNotification = 0x412,
    SubmitCustomerFolder = 0x413,
    CancelUpdate = 0x415,
};
}  // namespace CommandType

}  // namespace vq
