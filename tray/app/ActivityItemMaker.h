#pragma once
// What the activity history needs of the hidden frame: an activity row built from the frame's
// template for an event's action, with the row's sequence text, user, parameters and event name.
#include <memory>
#include <string>

#include "models/ActivityItem.h"
#include "models/CActivityArray.h"
#include "UI/ReportableEvents.h"

namespace tray {

class ActivityItemMaker {
public:
    virtual ~ActivityItemMaker() = default;
    // Null when the frame has no template for the action's activity row.
    virtual std::unique_ptr<ActivityItem> MakeActivityItem(const vq::ReportableEvents::EventAction& action,
                                                           const std::wstring& id, const std::wstring& user,
                                                           const ActivityParameters& parameters,
                                                           const std::wstring& eventName) = 0;
};

// Where the history goes: the rows come from `maker`, fill `history` (the control centre's activity
// page) and the own log's sequence numbers move `pending`'s counter (the list that numbers new rows).
struct ActivityLists {
    ActivityItemMaker& maker;
    CActivityArray& history;
    CActivityArray& pending;
};

}  // namespace tray
