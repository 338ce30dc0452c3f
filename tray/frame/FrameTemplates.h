#pragma once
// The hidden frame's templates of a reportable event's three outputs (an icon animation, a
// notification window and an activity row), by the names the configuration gives them, and the
// records the frame builds from them for one event: the action says which template, and its texts
// with the event's parameters put in fill the copy.
#include <map>
#include <memory>
#include <string>

#include "app/ActivityItemMaker.h"
#include "queues/IconSet.h"
#include "Kernel/AgentMessages.h"
#include "app/TrayApp.h"
#include "UI/ReportableEvents.h"

namespace tray {

class FrameTemplates : public ActivityItemMaker {
public:
    IconSetTemplates iconSets;
    NotificationTemplates notifications;
    ActivityTemplates activityItems;

    // Each is null when the action names no template this frame holds.
    // An animation that borrows the template's icons, with the action's tooltip and balloon.
    std::unique_ptr<IconSet> MakeIconSet(const vq::ReportableEvents::EventAction& action,
                                         const ActivityParameters& parameters) const;
    // A notification record under `key`: the template's "%T" and "%B" become the action's title and
    // body, markup written with brackets, parameter values escaped.
    std::unique_ptr<vq::NotificationMsgStruct> MakeNotification(const vq::ReportableEvents::EventAction& action,
                                                                const std::wstring& key,
                                                                const ActivityParameters& parameters) const;
    // An activity row dated now (UTC).
    std::unique_ptr<ActivityItem> MakeActivityItem(const vq::ReportableEvents::EventAction& action,
                                                   const std::wstring& id, const std::wstring& user,
                                                   const ActivityParameters& parameters,
                                                   const std::wstring& eventName) override;
};

}  // namespace tray
