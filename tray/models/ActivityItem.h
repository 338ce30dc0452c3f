#pragma once
// One row of the activity page: a reportable event the agent raised for this user, or one read
// back from the user's event logs. Its parameters travel as one text, the form in which the row is
// written to and read from the event-log files: pairs "name=value" joined by ":", every ":" and "="
// of a value doubled. Names carry neither.
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "Kernel/AgentMessages.h"

namespace tray {

using ActivityParameters = std::vector<vq::ParameterDescriptionStruct>;

struct ActivityItem {
    ActivityItem() = default;
    // A row from an event's template: its texts, event name, parameters and date; sequence and user
    // start empty.
    static ActivityItem fromTemplate(const ActivityItem& eventTemplate);

    // Replaces the parameters text with the join of the pairs.
    void SetParameters(const ActivityParameters& parameters);

    std::wstring sequence;
    std::wstring listResource;
    std::wstring listText;
    std::wstring listTextKey;  // the list text in lower case; the event column sorts by it
    std::wstring detail;
    std::wstring eventName;
    std::wstring parameters;
    DateTime date;
    std::wstring user;
};

// Appends to `parameters` the pairs the joined text holds. In a pair the first lone "=" separates
// name and value, and only the value's doubled characters are undone, so a value that begins with
// "=" reads back as written. Pairs without a name or without a value are dropped.
void parseActivityParameters(const std::wstring& text, ActivityParameters& parameters);

}  // namespace tray
