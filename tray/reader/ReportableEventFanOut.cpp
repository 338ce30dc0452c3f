// A reportable event as the person meets it: the icon plays an animation, a notification pops up
// and a row joins the activity page, each as the event's action in the configuration says, and
// each only while fewer than the configuration's maximum of its kind wait (0, or no configuration:
// no limit). The records come from the hidden frame's templates, which a language change replaces
// while it holds the configuration lock exclusively; so the whole fan-out runs under it, shared.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "reader/AgentDispatcher.h"
#include "frame/FrameMessages.h"
#include "frame/FrameTemplates.h"
#include "frame/SystemTrayIcon.h"
#include "app/TrayApp.h"

namespace tray {

namespace {

bool belowMaximum(std::size_t waiting, std::int32_t maximum) {
    return maximum <= 0 || waiting < static_cast<std::size_t>(maximum);
}

}  // namespace

void AgentDispatcher::onReportableEvent(const vq::ReportableEventMsgStruct& message) {
    if (templates_ == nullptr) return;
    SharedHold configuration(app_.configurationLock);
    if (!configuration) return;
    vq::ReportableEvents::EventAction action;
    if (!app_.GetEventAction(message.eventName, action)) return;
    const vq::ReportableEvents* limits = app_.reportableEvents.get();
    const ActivityParameters& parameters = message.elements;

    if (!action.animatingIconName.empty()) {
        const std::int32_t maximum = limits ? limits->animatingIconsMaximumPending : 0;
        const std::size_t playing = icon_ ? icon_->queuedAnimations() : 0;
        if (belowMaximum(app_.iconSets.GetCount(), maximum) && belowMaximum(playing, maximum)) {
            std::unique_ptr<IconSet> set = templates_->MakeIconSet(action, parameters);
            if (set && app_.iconSets.Push(std::move(set))) post(WM_ICON_SET_QUEUED);
        }
    }

    NotificationQueue& notifications = app_.lists.incomingNotifications;
    if (!action.getNotificationName().empty() &&
        belowMaximum(static_cast<std::size_t>(notifications.GetCount()),
                     limits ? limits->notificationMessagesMaximumPending : 0)) {
        std::unique_ptr<vq::NotificationMsgStruct> record =
            templates_->MakeNotification(action, notifications.NextLocalKey(), parameters);
        if (record) {
            const NotificationQueue::PushResult result = notifications.PushOrUpdate(record.get());
            // A record queued under its key belongs to the queue and is announced by one message (the
            // frame takes one record a message); one merged into a queued record, or refused, is
            // deleted here.
            if (result == NotificationQueue::PushResult::Queued) {
                record.release();
                post(WM_NOTIFICATION_QUEUED);
            }
        }
    }

    CActivityArray& pending = app_.lists.activityHandOver;
    if (!action.getEventLogItemName().empty() &&
        belowMaximum(static_cast<std::size_t>(pending.GetCount()), limits ? limits->eventLogItemsMaximumPending : 0)) {
        std::unique_ptr<ActivityItem> item = templates_->MakeActivityItem(action, pending.NextSequenceText(),
                                                                          app_.userName, parameters, message.eventName);
        if (item && pending.PushFront(std::move(item))) post(WM_ACTIVITY_QUEUED);
    }
}

}  // namespace tray
