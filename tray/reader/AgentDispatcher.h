#pragma once
// Turns each message the agent delivers on the user-interface channel into the tray's reaction: the
// counters, the lists and queues, the configuration version, the registration, and the messages
// posted to the hidden frame, which opens the dialogs. It runs on the reader thread only and never
// touches a window other than by posting to the frame.
#include <cstdint>
#include <string>

#include "Kernel/AgentMessages.h"
#include "Kernel/Container.h"
#include "Kernel/StatusFamilies.h"

namespace tray {

class CTrayApp;
class CSystemTrayIcon;
class FrameTemplates;
struct QuarantineItem;

class AgentDispatcher {
public:
    // A reportable event's icon animation, notification and activity row are built from the hidden
    // frame's `templates`, read while the configuration lock is held shared; the animations its
    // `icon` still has waiting count against the configuration's limit. Without templates (before
    // the frame exists) reportable events are dropped.
    explicit AgentDispatcher(CTrayApp& app, FrameTemplates* templates = nullptr,
                             const CSystemTrayIcon* icon = nullptr)
        : app_(app), templates_(templates), icon_(icon) {}
    AgentDispatcher(const AgentDispatcher&) = delete;
    AgentDispatcher& operator=(const AgentDispatcher&) = delete;

    // `keep` is 1 on return when the caller still owns the message and deletes it, 0 when a queue
    // took it (a notification queued under a new key).
    void dispatchAgentMessage(vq::Container& message, std::uint8_t& keep);

    // The list and update families; false for an unknown status or a refused record.
    bool handleProcessListMessage(vq::PIDChangedMsgStruct& message);
    bool handleTrusteeListMessage(vq::TrusteeChangedMsgStruct& message);
    bool handleQuarantineListMessage(vq::RIDChangedMsgStruct& message);
    bool handleSoftwareUpdateMessage(vq::SoftwareUpdateCommandStruct& message);
    bool handleImageChangedMessage(vq::ImageChangedMsgStruct& message);

    // The status bookkeeping of the list families, 255 until the first such message.
    std::uint8_t currentStatus() const { return currentStatus_; }
    std::uint8_t previousStatus() const { return previousStatus_; }

private:
    void onNotification(vq::NotificationMsgStruct& message, std::uint8_t& keep);
    void onAgentStopping(const vq::AgentStoppingMsgStruct& message);
    void onMalwareDetected(const vq::MalwareDetectedMsgStruct& message);
    void onConfigData(const vq::ConfigDataMsgStruct& message);
    void onConfigListVersion(const vq::ConfigListVersionMsgStruct& message);
    // The event's action fanned out into an icon animation, a notification and an activity row
    // (ReportableEventFanOut.cpp).
    void onReportableEvent(const vq::ReportableEventMsgStruct& message);
    // Stores a reported count and refreshes the status page when it changed.
    void onCount(std::uint32_t count, bool isAttackCount);
    bool onRemoved(const vq::RIDRemovedMsgStruct& message);

    // The bookkeeping of the list and update handlers: the current status becomes the previous one.
    void noteStatus(std::uint8_t status);
    // `prefix` followed by the bookkeeping's four numbers.
    std::wstring unknownStatusText(const wchar_t* prefix) const;
    bool post(std::uint32_t message, std::intptr_t lParam = 0) const;

    CTrayApp& app_;
    FrameTemplates* const templates_;
    const CSystemTrayIcon* const icon_;
    std::uint8_t currentStatus_ = 255;
    std::uint8_t previousStatus_ = 255;
};

}  // namespace tray
