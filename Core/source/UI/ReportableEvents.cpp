/*
 * Holds the process's single reportable-events configuration: its animating icons, notification
 * messages and event log items, and for each named event the action to take for a given level and
 * client. instance creates and loads it on first use under a shared lock, and reload loads it
 * again, for example in another language. readConfig fills each section from its XPath path,
 * replacing what an earlier load read. Each section has its own cursor for its first and next
 * methods, and events are looked up by name, then by level and client.
 */
#include "UI/ReportableEvents.h"

#include <boost/make_shared.hpp>

#include "SetCursor.h"
#include "utility/Mutex.h"

namespace vq {

namespace {

// The final true has loadConfigurationFile check the file's existence again before reading it.
const ConfigurationKind REPORTABLE_EVENTS{L"reportable events", L"ReportableEvents", true};

constexpr const wchar_t* ROOT_ELEMENT = L"reportableEvents";
constexpr const wchar_t* ANIMATING_ICONS = L"animatingIcons";
constexpr const wchar_t* NOTIFICATION_MESSAGES = L"notificationMessages";
constexpr const wchar_t* EVENT_LOG_ITEMS = L"eventLogItems";
constexpr const wchar_t* EVENTS = L"events";
constexpr const wchar_t* YES = L"yes";

// The process's one configuration and the lock that serialises its creation and every load. The
// lock is re-entrant: instance holds it while reload takes it again.
struct SharedConfiguration {
    Mutex lock;
    boost::shared_ptr<ReportableEvents> events GUARDED_BY(lock);
};

SharedConfiguration& sharedConfiguration() {
    // A function-local static is built on first call, so the lock exists before any use, whatever
    // the static initialisation order.
    static SharedConfiguration shared;
    return shared;
}

// "/ns:reportableEvents/ns:<section>/ns:<element>"
std::wstring sectionPath(const wchar_t* section, const wchar_t* element) {
    return L"/ns:" + std::wstring(ROOT_ELEMENT) + L"/ns:" + section + L"/ns:" + element;
}

// For example, section animatingIcons and element maximumPending read the text of
// /ns:reportableEvents/ns:animatingIcons/ns:maximumPending as an integer.
std::int32_t sectionNumber(XPathQuery& query, const wchar_t* section, const wchar_t* element) {
    return query.integer(sectionPath(section, element) + L"/text()");
}

std::int32_t levelNamed(const std::wstring& text) {
    if (text == L"high") return ReportableEvents::LEVEL_HIGH;
    if (text == L"low") return ReportableEvents::LEVEL_LOW;
    // Any other text, the empty string included, means every level; for example, medium maps to
    // EVERY_LEVEL.
    return ReportableEvents::EVERY_LEVEL;
}

std::int32_t clientNamed(const std::wstring& text) {
    if (text == L"full") return ReportableEvents::CLIENT_FULL;
    if (text == L"light") return ReportableEvents::CLIENT_LIGHT;
    // Any other text means every client.
    return ReportableEvents::EVERY_CLIENT;
}

std::int32_t balloonIconNamed(const std::wstring& text) {
    if (text == L"info") return ReportableEvents::BALLOON_ICON_INFO;
    if (text == L"warning") return ReportableEvents::BALLOON_ICON_WARNING;
    if (text == L"error") return ReportableEvents::BALLOON_ICON_ERROR;
    // Any other text gives no balloon icon.
    return ReportableEvents::BALLOON_ICON_NONE;
}

}  // namespace

bool ReportableEvents::EventActions::insert(const EventAction& action) {
    // An action whose key overlaps a held one is refused with false, so among clashing actions the
    // one listed first in the file is kept.
    for (const EventAction& held : actions_)
        if (held.getKey().overlaps(action.getKey())) return false;
    actions_.push_back(action);
    return true;
}

const ReportableEvents::EventAction* ReportableEvents::EventActions::find(const ActionKey& key) const {
    for (const EventAction& held : actions_)
        if (held.getKey().overlaps(key)) return &held;
    return nullptr;
}

// Each cursor starts at the end of its still-empty collection.
ReportableEvents::ReportableEvents()
    : ReportableEventCore(REPORTABLE_EVENTS),
      animatingIconCursor_(animatingIcons_.end()),
      notificationMessageCursor_(notificationMessages_.end()),
      eventLogItemCursor_(eventLogItems_.end()) {}

ReportableEvents::~ReportableEvents() = default;

boost::shared_ptr<ReportableEvents> ReportableEvents::instance(const std::wstring& language) {
    SharedConfiguration& shared = sharedConfiguration();
    MutexLock hold(shared.lock);
    // The object is created and loaded only once; a failed load discards it, so the next call
    // starts again from scratch.
    if (!shared.events) {
        shared.events = boost::make_shared<ReportableEvents>();
        // reload loads into the object just stored, so the object must be set before the call.
        if (!reload(language)) shared.events.reset();
    }
    return shared.events;
}

bool ReportableEvents::reload(const std::wstring& language) {
    SharedConfiguration& shared = sharedConfiguration();
    MutexLock hold(shared.lock);
    // False when no instance exists yet; reload never creates one.
    return shared.events && shared.events->load(language);
}

void ReportableEvents::getNamespaceUri(std::wstring& out) const {
    out = std::wstring(CONFIGURATION_NAMESPACE_HOST) + NAMESPACE_PATH;
}

void ReportableEvents::readConfig(_xmlNode*, XPathQuery& xpathCompiler) {
    // Every path starts at the document's root, so the root element itself is not needed.
    animatingIconsMaximumPending = sectionNumber(xpathCompiler, ANIMATING_ICONS, L"maximumPending");
    readAnimatingIcons(xpathCompiler);
    notificationMessagesMaximumPending = sectionNumber(xpathCompiler, NOTIFICATION_MESSAGES, L"maximumPending");
    readNotificationMessages(xpathCompiler);
    eventLogItemsMaximumPending = sectionNumber(xpathCompiler, EVENT_LOG_ITEMS, L"maximumPending");
    eventLogItemsSoftMaximum = sectionNumber(xpathCompiler, EVENT_LOG_ITEMS, L"softMaximum");
    readEventLogItems(xpathCompiler);
    readEvents(xpathCompiler);
}

void ReportableEvents::readAnimatingIcons(XPathQuery& query) {
    animatingIcons_.clear();
    // Clearing invalidates the old cursor, so it is reset to the new end; the same holds in the
    // other two sections.
    animatingIconCursor_ = animatingIcons_.end();
    for (_xmlNode* item : query.nodes(sectionPath(ANIMATING_ICONS, L"animatingIcon")))
        animatingIcons_.insert(AnimatingIcon(
            query.childText(item, L"name"), query.childInteger(item, L"baseResource"),
            query.childInteger(item, L"resourceCount"), query.childInteger(item, L"animationLinger"),
            query.childText(item, L"reverse") == YES));
}

void ReportableEvents::readNotificationMessages(XPathQuery& query) {
    notificationMessages_.clear();
    notificationMessageCursor_ = notificationMessages_.end();
    for (_xmlNode* item : query.nodes(sectionPath(NOTIFICATION_MESSAGES, L"notificationMessage")))
        notificationMessages_.insert(NotificationMessage(
            query.childText(item, L"name"), query.childText(item, L"title"), query.childText(item, L"body"),
            query.childInteger(item, L"duration"), query.childInteger(item, L"width"),
            query.childInteger(item, L"height"), query.childInteger(item, L"type")));
}

void ReportableEvents::readEventLogItems(XPathQuery& query) {
    eventLogItems_.clear();
    eventLogItemCursor_ = eventLogItems_.end();
    for (_xmlNode* item : query.nodes(sectionPath(EVENT_LOG_ITEMS, L"eventLogItem")))
        eventLogItems_.insert(EventLogItem(query.childText(item, L"name"), query.childText(item, L"listResource"),
                                           query.childText(item, L"listText"), query.childText(item, L"detail")));
}

void ReportableEvents::readEvents(XPathQuery& query) {
    events_.clear();
    for (_xmlNode* event : query.nodes(sectionPath(EVENTS, L"event"))) {
        std::wstring name = query.childText(event, L"name");
        EventActions actions;
        // The path is relative to the event node, so only this event's actions are read.
        readEventActions(query.nodes(L"./actions/ns:action", event), query, actions);
        events_.insert(Event(name, actions));
    }
}

void ReportableEvents::readEventActions(const std::vector<_xmlNode*>& actionNodes, XPathQuery& query,
                                        EventActions& out) const {
    // Starts empty so actions from a previous event never carry over.
    out = EventActions();
    for (_xmlNode* node : actionNodes) {
        EventAction action;
        action.level = levelNamed(query.childText(node, L"level"));
        action.client = clientNamed(query.childText(node, L"client"));
        action.animatingIconName = query.childText(node, L"animatingIcon/ns:name");
        action.tooltipText_ = query.childText(node, L"animatingIcon/ns:tooltip/ns:text");
        action.tooltipLinger = query.childInteger(node, L"animatingIcon/ns:tooltip/ns:linger");
        action.balloonText_ = query.childText(node, L"animatingIcon/ns:balloon/ns:text");
        action.balloonTitle_ = query.childText(node, L"animatingIcon/ns:balloon/ns:title");
        action.balloonIcon = balloonIconNamed(query.childText(node, L"animatingIcon/ns:balloon/ns:resource"));
        action.balloonLinger = query.childInteger(node, L"animatingIcon/ns:balloon/ns:linger");
        action.notificationName_ = query.childText(node, L"notificationMessage/ns:name");
        action.notificationTitle_ = query.childText(node, L"notificationMessage/ns:title");
        action.notificationBody_ = query.childText(node, L"notificationMessage/ns:body");
        action.eventLogItemName_ = query.childText(node, L"eventLogItem/ns:name");
        action.eventLogListResource_ = query.childText(node, L"eventLogItem/ns:list/ns:resource");
        action.eventLogListText_ = query.childText(node, L"eventLogItem/ns:list/ns:text");
        action.eventLogDetail_ = query.childText(node, L"eventLogItem/ns:detail");
        // An action refused for overlapping is dropped without notice, since insert's result is
        // ignored.
        out.insert(action);
    }
}

bool ReportableEvents::firstAnimatingIcon(AnimatingIcon& out) {
    return firstOf(animatingIcons_, animatingIconCursor_, out);
}

bool ReportableEvents::nextAnimatingIcon(AnimatingIcon& out) {
    return nextOf(animatingIcons_, animatingIconCursor_, out);
}

bool ReportableEvents::firstNotificationMessage(NotificationMessage& out) {
    return firstOf(notificationMessages_, notificationMessageCursor_, out);
}

bool ReportableEvents::nextNotificationMessage(NotificationMessage& out) {
    return nextOf(notificationMessages_, notificationMessageCursor_, out);
}

bool ReportableEvents::firstEventLogItem(EventLogItem& out) {
    return firstOf(eventLogItems_, eventLogItemCursor_, out);
}

bool ReportableEvents::nextEventLogItem(EventLogItem& out) {
    return nextOf(eventLogItems_, eventLogItemCursor_, out);
}

const ReportableEvents::Event* ReportableEvents::eventNamed(const std::wstring& name) const {
    // A probe Event holding only the name serves as the search key.
    auto found = events_.find(Event(name, EventActions()));
    return found == events_.end() ? nullptr : &*found;
}

bool ReportableEvents::findEvent(const std::wstring& name, EventActions& out) const {
    const Event* event = eventNamed(name);
    if (event == nullptr) return false;
    // Copies the actions, so the caller's copy is unaffected by a later reload.
    out = event->getActions();
    return true;
}

bool ReportableEvents::getEventAction(const std::wstring& eventName, std::int32_t level, std::int32_t client,
                                      EventAction& out) const {
    const Event* event = eventNamed(eventName);
    // A missing event and a missing action both give false, with out left unchanged.
    const EventAction* action = event == nullptr ? nullptr : event->getActions().find(ActionKey{level, client});
    if (action == nullptr) return false;
    out = *action;
    return true;
}

}  // namespace vq
