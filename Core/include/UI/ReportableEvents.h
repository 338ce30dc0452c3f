#pragma once
// What the tray program does for each event the agent reports by name, from the installed
// ReportableEvents.xml of the user-interface language: per event its actions (icon animation with
// tooltip and balloon, notification window, activity-log line), chosen by indication level and
// client kind; the icon animations, notification-window and activity-log templates; and the limits
// of what may wait for display and of the activity log's length.
//
// One configuration is shared by the process (instance, reload). Lookups and iterations take no
// lock: the owner keeps them apart from reloads, and iterates only on one thread, since the three
// iterations share their cursors.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "UI/ReportableEventCore.h"

namespace vq {

class ReportableEvents : public ReportableEventCore {
public:
    static constexpr const wchar_t* NAMESPACE_PATH = L"/xmldoc/schema/agent/ReportableEvents.xsd";

    // Indication levels and client kinds are bit sets; an action given neither value in the file
    // serves both.
    static constexpr std::int32_t LEVEL_HIGH = 1;
    static constexpr std::int32_t LEVEL_LOW = 2;
    static constexpr std::int32_t EVERY_LEVEL = LEVEL_HIGH | LEVEL_LOW;
    static constexpr std::int32_t CLIENT_FULL = 1;
    static constexpr std::int32_t CLIENT_LIGHT = 2;
    static constexpr std::int32_t EVERY_CLIENT = CLIENT_FULL | CLIENT_LIGHT;

    // The notification area's balloon icons.
    static constexpr std::int32_t BALLOON_ICON_NONE = 0;
    static constexpr std::int32_t BALLOON_ICON_INFO = 1;
    static constexpr std::int32_t BALLOON_ICON_WARNING = 2;
    static constexpr std::int32_t BALLOON_ICON_ERROR = 3;

    class AnimatingIcon {
    public:
        AnimatingIcon(const std::wstring& name, std::int32_t baseResource, std::int32_t resourceCount,
                      std::int32_t animationLinger, bool reverse)
            : baseResource(baseResource), resourceCount(resourceCount), animationLinger(animationLinger),
              reverse(reverse), name_(name) {}
        std::wstring getName() const { return name_; }
        bool operator<(const AnimatingIcon& other) const { return name_ < other.name_; }

        std::int32_t baseResource;  // resource identifier of the first frame
        std::int32_t resourceCount;  // number of frames
        std::int32_t animationLinger;
        bool reverse;

    private:
        std::wstring name_;
    };

    class NotificationMessage {
    public:
        // The numbers keep only as many low bits as their fields hold.
        NotificationMessage(const std::wstring& name, const std::wstring& title, const std::wstring& body,
                            std::int32_t duration, std::int32_t width, std::int32_t height, std::int32_t type)
            : duration(duration), width(static_cast<std::uint16_t>(width)), height(static_cast<std::uint16_t>(height)),
              type(static_cast<std::uint8_t>(type)), name_(name), title_(title), body_(body) {}
        std::wstring getName() const { return name_; }
        std::wstring getTitle() const { return title_; }
        std::wstring getBody() const { return body_; }
        bool operator<(const NotificationMessage& other) const { return name_ < other.name_; }

        std::int32_t duration;
        std::uint16_t width;
        std::uint16_t height;
        std::uint8_t type;

    private:
        std::wstring name_;
        std::wstring title_;
        std::wstring body_;
    };

    class EventLogItem {
    public:
        EventLogItem(const std::wstring& name, const std::wstring& listResource, const std::wstring& listText,
                     const std::wstring& detail)
            : name_(name), listResource_(listResource), listText_(listText), detail_(detail) {}
        std::wstring getName() const { return name_; }
        std::wstring getListResource() const { return listResource_; }
        std::wstring getListText() const { return listText_; }
        std::wstring getDetail() const { return detail_; }
        bool operator<(const EventLogItem& other) const { return name_ < other.name_; }

    private:
        std::wstring name_;
        std::wstring listResource_;
        std::wstring listText_;
        std::wstring detail_;
    };

    // The indication levels and client kinds an action serves.
    struct ActionKey {
        std::int32_t level;
        std::int32_t client;
        // Whether the two keys share a level and a client.
        bool overlaps(const ActionKey& other) const {
            return (level & other.level) != 0 && (client & other.client) != 0;
        }
    };

    // What the tray program does for an event at one level and client. The names refer to the
    // templates by name, unchecked.
    class EventAction {
    public:
        ActionKey getKey() const { return ActionKey{level, client}; }
        std::wstring getTooltipText() const { return tooltipText_; }
        std::wstring getBalloonText() const { return balloonText_; }
        std::wstring getBalloonTitle() const { return balloonTitle_; }
        std::wstring getNotificationName() const { return notificationName_; }
        std::wstring getNotificationTitle() const { return notificationTitle_; }
        std::wstring getNotificationBody() const { return notificationBody_; }
        std::wstring getEventLogItemName() const { return eventLogItemName_; }
        std::wstring getEventLogListResource() const { return eventLogListResource_; }
        std::wstring getEventLogListText() const { return eventLogListText_; }
        std::wstring getEventLogDetail() const { return eventLogDetail_; }

        std::int32_t level = 0;
        std::int32_t client = 0;
        std::wstring animatingIconName;
        std::int32_t tooltipLinger = 0;
        std::int32_t balloonIcon = BALLOON_ICON_NONE;
        std::int32_t balloonLinger = 0;

    private:
        friend class ReportableEvents;
        std::wstring tooltipText_;
        std::wstring balloonText_;
        std::wstring balloonTitle_;
        std::wstring notificationName_;
        std::wstring notificationTitle_;
        std::wstring notificationBody_;
        std::wstring eventLogItemName_;
        std::wstring eventLogListResource_;
        std::wstring eventLogListText_;
        std::wstring eventLogDetail_;
    };

    // The actions of one event in the order the file gives them. Keys may overlap only partly (a
    // level of one with both clients, another with both levels and one client), which no ordering
    // of keys can sort; so no two held keys overlap, and a request is answered by the first that
    // overlaps it.
    class EventActions {
    public:
        // Keeps the action unless a held one overlaps its key; true when kept.
        bool insert(const EventAction& action);
        // The first held action whose key overlaps `key`; null when none does.
        const EventAction* find(const ActionKey& key) const;
        const std::vector<EventAction>& actions() const { return actions_; }

    private:
        std::vector<EventAction> actions_;
    };

    class Event {
    public:
        Event(const std::wstring& name, const EventActions& actions) : name_(name), actions_(actions) {}
        std::wstring getName() const { return name_; }
        const EventActions& getActions() const { return actions_; }
        bool operator<(const Event& other) const { return name_ < other.name_; }

    private:
        std::wstring name_;
        EventActions actions_;
    };

    // The configuration of <configuration folder>\config\<language>\ReportableEvents.xml, still empty.
    ReportableEvents();
    ~ReportableEvents() override;

    // The process's configuration. The first call (and every call after one whose load failed)
    // creates it and loads it for `language`; a failed load leaves none and the result empty. Once
    // it exists it is returned as it is, the language unused.
    static boost::shared_ptr<ReportableEvents> instance(const std::wstring& language);
    // Loads the process's configuration again, for `language` (a change of the user-interface
    // language); false when there is none yet or the load failed.
    static bool reload(const std::wstring& language);

    void readConfig(_xmlNode* rootElement, XPathQuery& xpathCompiler) override;
    void getNamespaceUri(std::wstring& out) const override;

    // Each walk goes in name order; first starts it, next goes on. Both copy the entry into `out`
    // and return true, or return false when there is no (further) entry. next only after a first
    // that returned true.
    bool firstAnimatingIcon(AnimatingIcon& out);
    bool nextAnimatingIcon(AnimatingIcon& out);
    bool firstNotificationMessage(NotificationMessage& out);
    bool nextNotificationMessage(NotificationMessage& out);
    bool firstEventLogItem(EventLogItem& out);
    bool nextEventLogItem(EventLogItem& out);

    // The actions of the event of that exact name; false, `out` unchanged, when there is none.
    bool findEvent(const std::wstring& name, EventActions& out) const;
    // The event's action for the level and client (bit sets): the first that shares a bit with
    // each; false, `out` unchanged, when the event or such an action is missing.
    bool getEventAction(const std::wstring& eventName, std::int32_t level, std::int32_t client,
                        EventAction& out) const;

    // The most icon animations, notifications and activity rows that may wait at once (0: no
    // limit), and the number of lines each activity log keeps (0 when the file gives none).
    std::int32_t animatingIconsMaximumPending = 0;
    std::int32_t notificationMessagesMaximumPending = 0;
    std::int32_t eventLogItemsMaximumPending = 0;
    std::int32_t eventLogItemsSoftMaximum = 0;

private:
    void readAnimatingIcons(XPathQuery& query);
    void readNotificationMessages(XPathQuery& query);
    void readEventLogItems(XPathQuery& query);
    void readEvents(XPathQuery& query);
    void readEventActions(const std::vector<_xmlNode*>& actionNodes, XPathQuery& query, EventActions& out) const;
    const Event* eventNamed(const std::wstring& name) const;

    std::set<AnimatingIcon> animatingIcons_;
    std::set<NotificationMessage> notificationMessages_;
    std::set<EventLogItem> eventLogItems_;
    std::set<Event> events_;
    std::set<AnimatingIcon>::const_iterator animatingIconCursor_;
    std::set<NotificationMessage>::const_iterator notificationMessageCursor_;
    std::set<EventLogItem>::const_iterator eventLogItemCursor_;
};

}  // namespace vq
