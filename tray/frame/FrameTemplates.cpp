/*
 * Builds one event's records from the frame's templates. Each Make method looks up the template
 * the action names and copies it. It then fills the copy with the action's texts after the event's
 * parameters are put in. The parameters become name-value pairs once per call. Texts shown plain
 * go through plainText, texts shown as markup through markupText, and a name with no template
 * returns null before any copy or substitution is made.
 */
#include "frame/FrameTemplates.h"

#include <chrono>
#include <vector>

#include "foundation/EventTexts.h"
#include "foundation/ParameterPlaceholders.h"
#include "os/Text.h"

namespace tray {

namespace {

// Copies each descriptor's name and value into a pair, in the same order, as substituteParameters
// takes them; no parameters give an empty list, and texts then keep their placeholders as written.
std::vector<EventParameter> asPairs(const ActivityParameters& parameters) {
    std::vector<EventParameter> pairs;
    pairs.reserve(parameters.size());
    for (const vq::ParameterDescriptionStruct& parameter : parameters) pairs.emplace_back(parameter.name, parameter.value);
    return pairs;
}

// A text of the action as the user reads it: plain texts take the values as they are; texts shown
// as markup have their brackets turned into angles first, and the values escaped, so a value can
// never add markup of its own.
std::wstring plainText(std::wstring text, const std::vector<EventParameter>& pairs) {
    substituteParameters(text, pairs, false);
    return text;
}

std::wstring markupText(std::wstring text, const std::vector<EventParameter>& pairs) {
    bracketsToAngles(text);
    substituteParameters(text, pairs, true);
    return text;
}

// A name absent from the map gives null instead of adding an empty entry the way operator[] would;
// the map keeps ownership, so the returned pointer is only for copying from.
template <class Record>
const Record* findTemplate(const std::map<std::wstring, std::unique_ptr<Record>>& templates, const std::wstring& name) {
    const auto found = templates.find(name);
    return found == templates.end() ? nullptr : found->second.get();
}

// Milliseconds since the epoch are split into whole seconds and a fraction: 5123 ms becomes
// setFromTime64(5, 0.123).
DateTime nowUtc() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    DateTime now;
    now.setFromTime64(milliseconds / 1000, static_cast<double>(milliseconds % 1000) / 1000);
    return now;
}

}  // namespace

std::unique_ptr<IconSet> FrameTemplates::MakeIconSet(const vq::ReportableEvents::EventAction& action,
                                                      const ActivityParameters& parameters) const {
    const IconSet* iconTemplate = findTemplate(iconSets, action.animatingIconName);
    if (!iconTemplate) return nullptr;
    const std::vector<EventParameter> pairs = asPairs(parameters);
    // The copy starts with every field of the template, its icons included; only the fields set
    // below change.
    auto set = std::make_unique<IconSet>(*iconTemplate);
    // The configuration writes no text as an empty one: then the tooltip stays and no balloon shows.
    const std::wstring tooltip = plainText(action.getTooltipText(), pairs);
    if (!tooltip.empty()) set->tooltip = tooltip;
    // The action's numbers go in as they are, cast to the record's 32-bit fields.
    set->restoreDelayMs = static_cast<std::uint32_t>(action.tooltipLinger);
    const std::wstring balloon = plainText(action.getBalloonText(), pairs);
    if (!balloon.empty()) set->balloonText = balloon;
    // Unlike the tooltip and the balloon text, the title is always replaced, even by an empty one.
    set->balloonTitle = plainText(action.getBalloonTitle(), pairs);
    set->balloonKind = static_cast<std::uint32_t>(action.balloonIcon);
    set->balloonTimeoutMs = static_cast<std::uint32_t>(action.balloonLinger);
    return set;
}

std::unique_ptr<vq::NotificationMsgStruct> FrameTemplates::MakeNotification(
    const vq::ReportableEvents::EventAction& action, const std::wstring& key,
    const ActivityParameters& parameters) const {
    const vq::NotificationMsgStruct* notificationTemplate = findTemplate(notifications, action.getNotificationName());
    if (!notificationTemplate) return nullptr;
    const std::vector<EventParameter> pairs = asPairs(parameters);
    auto record = std::make_unique<vq::NotificationMsgStruct>(*notificationTemplate);
    // The key comes from the caller and overwrites whatever key the template held.
    record->key = key;
    // Only "%T" in the template's title and "%B" in its body are replaced, each by a whole filled
    // text; a template without them keeps its own text and the action's title or body is not
    // shown.
    replaceAll(record->title, L"%T", markupText(action.getNotificationTitle(), pairs));
    replaceAll(record->body, L"%B", markupText(action.getNotificationBody(), pairs));
    return record;
}

std::unique_ptr<ActivityItem> FrameTemplates::MakeActivityItem(const vq::ReportableEvents::EventAction& action,
                                                               const std::wstring& id, const std::wstring& user,
                                                               const ActivityParameters& parameters,
                                                               const std::wstring& eventName) {
    const ActivityItem* itemTemplate = findTemplate(activityItems, action.getEventLogItemName());
    if (!itemTemplate) return nullptr;
    const std::vector<EventParameter> pairs = asPairs(parameters);
    // The row is a copy, so rows built from one template share nothing once made.
    auto item = std::make_unique<ActivityItem>(*itemTemplate);
    item->sequence = id;
    item->user = user;
    item->eventName = eventName;
    item->SetParameters(parameters);
    // The list resource takes the action's text as it is; no parameter goes into it.
    replaceAll(item->listResource, L"%R", action.getEventLogListResource());
    replaceAll(item->listText, L"%T", plainText(action.getEventLogListText(), pairs));
    // The key is taken after substitution, so it holds the parameter values lowercased as well.
    item->listTextKey = os::toLowerUnicode(item->listText);
    replaceAll(item->detail, L"%B", markupText(action.getEventLogDetail(), pairs));
    // Dated when this call runs.
    item->date = nowUtc();
    return item;
}

}  // namespace tray
