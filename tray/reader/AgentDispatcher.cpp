/*
 * Turns each message from the agent into tray state and window messages. dispatchAgentMessage
 * picks a handler by the message's type, and each handler stores what the message carries in the
 * app's lists and counters before it posts to the hidden frame, so the data is in place when the
 * frame handles the post. Notifications and detections go through their locked queues, and counts
 * post a status-page refresh only when they change.
 */
#include "reader/AgentDispatcher.h"

#include <memory>
#include <new>

#include "frame/FrameMessages.h"
#include "foundation/TextShapes.h"
#include "reader/ThreatTexts.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

// The agent's reasons for refusing a stop command.
constexpr std::uint64_t STOP_NOT_PROCESSED_IN_TIME = 1460;

constexpr std::uint32_t CHARACTERISTICS_COUNT_LINE = 361;
constexpr std::uint32_t UNKNOWN_MESSAGE_LINE = 645;

// A dynamic_cast to a reference throws std::bad_cast, rather than yielding null, when the message
// is not of the type named.
template <class Message>
Message& as(vq::Container& message) {
    return dynamic_cast<Message&>(message);
}

// Gives the file-name part of a path in lower case, as DetectedThreat keeps it; lowerFolderPart
// does the same for the folder.
std::wstring lowerFileNamePart(const std::wstring& path) {
    std::wstring name = getFileNamePart(path);
    makeLower(name);
    return name;
}

std::wstring lowerFolderPart(const std::wstring& path) {
    std::wstring folder = getFolderPart(path);
    makeLower(folder);
    return folder;
}

}  // namespace

// Posts to the app's frame window and returns postToFrame's result, which no caller here checks.
bool AgentDispatcher::post(std::uint32_t message, std::intptr_t lParam) const {
    return postToFrame(app_.frameWindow, message, lParam);
}

// Keeps the last two statuses for unknownStatusText: the old current value becomes the previous
// one before the new value is stored.
void AgentDispatcher::noteStatus(std::uint8_t status) {
    previousStatus_ = currentStatus_;
    currentStatus_ = status;
}

// Both command numbers always print as NO_COMMAND. For example, statuses 3 then 5 give "Current
// command = 65535, status = 5. Previous command = 65535, status = 3." after the prefix.
std::wstring AgentDispatcher::unknownStatusText(const wchar_t* prefix) const {
    // The command numbers of the bookkeeping are fixed.
    constexpr unsigned NO_COMMAND = 65535;
    return prefix + std::wstring(L"Current command = ") + std::to_wstring(NO_COMMAND) + L", status = " +
           std::to_wstring(currentStatus_) + L". Previous command = " + std::to_wstring(NO_COMMAND) + L", status = " +
           std::to_wstring(previousStatus_) + L".";
}

// keep starts at 1 for every message, and only a notification that joins its queue clears it. The
// types in the empty case group are accepted without action, while any type not listed writes a
// log line with both statuses.
void AgentDispatcher::dispatchAgentMessage(vq::Container& message, std::uint8_t& keep) {
    keep = 1;
    switch (message.getType()) {
        case vq::MessageType::Notification: onNotification(as<vq::NotificationMsgStruct>(message), keep); break;
        case vq::MessageType::AgentStopping: onAgentStopping(as<vq::AgentStoppingMsgStruct>(message)); break;
        case vq::MessageType::RebootRequired: post(WM_REBOOT_REQUIRED); break;
        case vq::MessageType::TrusteeChanged: handleTrusteeListMessage(as<vq::TrusteeChangedMsgStruct>(message)); break;
        case vq::MessageType::RIDChanged: handleQuarantineListMessage(as<vq::RIDChangedMsgStruct>(message)); break;
        case vq::MessageType::PIDChanged: handleProcessListMessage(as<vq::PIDChangedMsgStruct>(message)); break;
        case vq::MessageType::MalwareDetected: onMalwareDetected(as<vq::MalwareDetectedMsgStruct>(message)); break;
        case vq::MessageType::AgentShutdownDetected: post(WM_AGENT_SHUTDOWN_DETECTED); break;
        case vq::MessageType::NumberOfAttacksChanged:
            onCount(as<vq::NumberOfAttacksChangedMsgStruct>(message).count, true);
            break;
        case vq::MessageType::ConfigData: onConfigData(as<vq::ConfigDataMsgStruct>(message)); break;
        case vq::MessageType::NumberProcesses: onCount(as<vq::NumberProcessesMsgStruct>(message).count, false); break;
        case vq::MessageType::SoftwareUpdateCommand:
            handleSoftwareUpdateMessage(as<vq::SoftwareUpdateCommandStruct>(message));
            break;
        case vq::MessageType::ImageChanged: handleImageChangedMessage(as<vq::ImageChangedMsgStruct>(message)); break;
        case vq::MessageType::ConfigListVersion:
            onConfigListVersion(as<vq::ConfigListVersionMsgStruct>(message));
            break;
        case vq::MessageType::ClientRegistration: {
            const auto& registration = as<vq::ClientRegistrationMsgStruct>(message);
            app_.OnClientRegistration(registration.clientId, registration.accessLevel);
            break;
        }
        case vq::MessageType::RebootStillNeeded: post(WM_REBOOT_STILL_NEEDED); break;
        case vq::MessageType::ReportableEvent: onReportableEvent(as<vq::ReportableEventMsgStruct>(message)); break;
        case vq::MessageType::AgentStarted:
        case vq::MessageType::AgentReady:
        case vq::MessageType::RIDConfirmation:
        case vq::MessageType::TrusteeConfirmation:
        case vq::MessageType::ProcessConfirmation:
        case vq::MessageType::RIDListUpdate:
        case vq::MessageType::TrusteeListUpdate:
        case vq::MessageType::ProcessListUpdate:
        case vq::MessageType::GetFunctionalityValue:
        case vq::MessageType::GetCharacteristicState:
            break;
        default:
            writeTrayLog(unknownStatusText(L"Received unknown. "), UNKNOWN_MESSAGE_LINE);
            break;
    }
}

void AgentDispatcher::onNotification(vq::NotificationMsgStruct& message, std::uint8_t& keep) {
    // PushOrUpdate stores this message's own address, so a record that joins the queue is this
    // very object.
    const NotificationQueue::PushResult result = app_.lists.incomingNotifications.PushOrUpdate(&message);
    // The frame takes one queued record for each message, so a message goes only with a record
    // that joined the queue: one merged into a record still queued is shown by that record's own
    // message, and an extra message would bring a later record forward past the detections and
    // removals the agent sent before it.
    if (result != NotificationQueue::PushResult::Queued) return;
    // A cleared keep marks that the queue now holds the message itself. On a merge, the queued
    // record took copies of its fields, and keep stays 1.
    keep = 0;
    post(WM_NOTIFICATION_QUEUED);
}

void AgentDispatcher::onAgentStopping(const vq::AgentStoppingMsgStruct& message) {
    // A stopResult of 0 writes no line, and every other value writes one of three lines.
    if (message.stopResult == 0) return;
    if (message.stopResult == STOP_NOT_PROCESSED_IN_TIME)
        writeTrayLog(L"Agent not stopped, command not processed in a timely manner");
    else if (message.stopResult == vq::AgentStoppingMsgStruct::PASSWORD_INVALID)
        writeTrayLog(L"Agent not stopped, shutdown password is invalid");
    else
        writeTrayLog(L"Agent not stopped, unknown error");
}

void AgentDispatcher::onMalwareDetected(const vq::MalwareDetectedMsgStruct& message) {
    // nothrow new yields null instead of throwing, so a failed allocation only writes a log line
    // and no detection is offered.
    std::unique_ptr<DetectedThreat> threat(new (std::nothrow) DetectedThreat);
    if (!threat) {
        writeTrayLog(L"Memory error processing threat detected message ");
        return;
    }
    threat->nodeId = message.nodeId;
    threat->secondId = message.secondId;
    threat->characteristicsCode = message.text2;
    threat->threatName = message.text3;
    threat->threatType = message.text4;
    threat->description = message.text5;
    threat->extraText = message.text7;
    threat->severity = message.number1;
    // threatNameKnown stays 1 unless the name falls back to the unknown-threat text. The type
    // takes the same text when it is empty, but that leaves the flag alone.
    threat->threatNameKnown = 1;
    if (threat->threatName.empty()) {
        threat->threatName = loadMessageText(MSG_UNKNOWN_THREAT);
        threat->threatNameKnown = 0;
    }
    if (threat->threatType.empty()) threat->threatType = loadMessageText(MSG_UNKNOWN_THREAT);
    // The file parts come from text1 in lower case. The image parts are set only when text6 is not
    // empty, so an empty imageFolder marks a detection without an image path.
    threat->fileName = lowerFileNamePart(message.text1);
    threat->folder = lowerFolderPart(message.text1);
    if (!message.text6.empty()) {
        threat->imageName = lowerFileNamePart(message.text6);
        threat->imageFolder = lowerFolderPart(message.text6);
    }
    // The HTML table is built from the code before the record is offered, because the record is
    // moved into the queue at Offer.
    app_.lists.characteristics.BuildTableHtml(threat->characteristicsCode, threat->characteristicsHtml);
    if (threat->description.empty())
        threat->description = defaultThreatDescription(threat->imageName.empty() ? threat->fileName : threat->imageName,
                                                       app_.sharedResources.get());
    // Waiting, merged or refused, a detection came: the frame closes what a detection closes, and
    // shows the oldest waiting one when none is shown.
    if (app_.lists.detectedThreats.Offer(std::move(threat)) != DetectedThreatQueue::Admission::Dropped)
        post(WM_THREAT_DETECTED);
}

// The exchange stores and compares in one atomic step. If attackCount holds 4, a count of 4
// returns without a post, while a count of 5 is stored and the status page is refreshed once.
void AgentDispatcher::onCount(std::uint32_t count, bool isAttackCount) {
    std::atomic<std::uint32_t>& stored = isAttackCount ? app_.attackCount : app_.processCount;
    if (stored.exchange(count) == count) return;
    post(WM_REFRESH_PAGE, PAGE_STATUS);
}

void AgentDispatcher::onConfigData(const vq::ConfigDataMsgStruct& message) {
    // behaviourCount is stored before the check, so it changes even when the characteristics are
    // rejected.
    app_.behaviourCount = message.behaviourCount;
    // The catalogue takes no more entries than the message's count, however long its list is.
    if (message.characteristicCount == 0 || message.characteristicCount > CCharacteristics::MAX_COUNT) {
        // A count of 0 or above MAX_COUNT skips Fill, so this message leaves the catalogue
        // untouched.
        writeTrayLog(L"Characteristics count is invalid ", CHARACTERISTICS_COUNT_LINE);
        return;
    }
    app_.lists.characteristics.Fill(message);
}

void AgentDispatcher::onConfigListVersion(const vq::ConfigListVersionMsgStruct& message) {
    // The version is stored before the four posts, so it is already set when the frame handles
    // them.
    app_.SetConfigVersion(message.versionText);
    post(WM_CONFIG_VERSION_CHANGED);
    post(WM_REFRESH_PAGE, PAGE_SETTINGS);
    post(WM_REFRESH_PAGE, PAGE_STATUS);
    post(WM_TOOLTIP_CHANGED);
}

}  // namespace tray
