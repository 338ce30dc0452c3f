/*
 * Builds the frame's templates from the reportable-events configuration: notification records,
 * activity-list item templates and animated tray icon sets, each stored by the entry's name. Each
 * loader walks the configuration with its first/next pair and fills a caller's map, so a later
 * entry with the same name replaces an earlier one. With no configuration, a loader returns true
 * and leaves the map untouched. A failed entry is skipped, the rest still load, and the result
 * turns false.
 */
#include <new>

#include "foundation/EventTexts.h"
#include "app/TrayApp.h"
#include "os/Resources.h"
#include "os/Text.h"
#include "os/WindowResources.h"
#include "os/Windows.h"

namespace tray {

namespace {

// Every bit set: the template's 64-bit field, which the frame fills in for each notification.
constexpr std::uint64_t UNSET_EXPIRY = ~std::uint64_t{0};

// Takes the text by value, so the configuration's own string is left as it was.
std::wstring withAngles(std::wstring text) {
    bracketsToAngles(text);
    return text;
}

}  // namespace

bool CTrayApp::LoadNotificationMessages(NotificationTemplates& templates) const {
    if (!reportableEvents) return true;
    bool tookAll = true;
    // These placeholder values are overwritten by the first call to firstNotificationMessage.
    vq::ReportableEvents::NotificationMessage message(L"", L"", L"", 0, 0, 0, 0);
    for (bool more = reportableEvents->firstNotificationMessage(message); more;
         more = reportableEvents->nextNotificationMessage(message)) {
        std::unique_ptr<vq::NotificationMsgStruct> record;
        try {
            record = std::make_unique<vq::NotificationMsgStruct>();
        } catch (const std::bad_alloc&) {
            tookAll = false;
            continue;
        }
        record->key = LOCAL_NOTIFICATION_KEY;
        record->flags = message.type;
        record->title = withAngles(message.getTitle());
        record->body = withAngles(message.getBody());
        record->durationSeconds = static_cast<std::uint32_t>(message.duration);
        record->width = message.width;
        record->height = message.height;
        record->expiryTime = UNSET_EXPIRY;
        templates[message.getName()] = std::move(record);
    }
    return tookAll;
}

bool CTrayApp::LoadEventLogItems(ActivityTemplates& templates) const {
    if (!reportableEvents) return true;
    bool tookAll = true;
    vq::ReportableEvents::EventLogItem entry(L"", L"", L"", L"");
    for (bool more = reportableEvents->firstEventLogItem(entry); more; more = reportableEvents->nextEventLogItem(entry)) {
        std::unique_ptr<ActivityItem> item;
        try {
            item = std::make_unique<ActivityItem>();
        } catch (const std::bad_alloc&) {
            tookAll = false;
            continue;
        }
        item->sequence = L"0";
        item->listResource = entry.getListResource();
        item->listText = withAngles(entry.getListText());
        // The lower-cased key is built from the converted text, so it matches what the list shows.
        item->listTextKey = os::toLowerUnicode(item->listText);
        item->detail = withAngles(entry.getDetail());
        templates[entry.getName()] = std::move(item);
    }
    return tookAll;
}

std::unique_ptr<IconSet> CTrayApp::LoadIconSequence(std::int32_t baseId, std::int32_t count, int size,
                                                    std::uint32_t frameIntervalMs, std::uint32_t restoreDelayMs,
                                                    bool reverse) const {
    // Resource numbers are 16 bits: a sequence that leaves them names icons no library can hold.
    if (!sharedResources || baseId < 0 || count < 0 || baseId + static_cast<std::int64_t>(count) - 1 > 0xFFFF)
        return nullptr;
    auto set = std::make_unique<IconSet>(frameIntervalMs, restoreDelayMs, true);
    for (std::int32_t id = baseId; id < baseId + count; ++id) {
        const auto icon = reinterpret_cast<os::HICON>(os::LoadImageW(
            sharedResources.get(), os::MAKEINTRESOURCEW(static_cast<os::WORD>(id)), os::IMAGE_ICON, size, size,
            os::LR_DEFAULTSIZE));
        if (icon == nullptr) return nullptr;  // the set destroys the icons it already holds
        set->Add(icon);
    }
    if (reverse) {
        // Appends the icons again in reverse order, so [a, b, c] becomes [a, b, c, c, b, a], with
        // the same handles held twice.
        for (std::size_t i = static_cast<std::size_t>(count); i > 0; --i) set->icons.push_back(set->icons[i - 1]);
    }
    return set;
}

bool CTrayApp::LoadAnimatingIcons(IconSetTemplates& templates) const {
    if (!reportableEvents) return true;
    bool tookAll = true;
    // The small-icon width is used for both dimensions.
    const int size = os::GetSystemMetrics(os::SM_CXSMICON);
    vq::ReportableEvents::AnimatingIcon record(L"", 0, 0, 0, false);
    for (bool more = reportableEvents->firstAnimatingIcon(record); more;
         more = reportableEvents->nextAnimatingIcon(record)) {
        std::unique_ptr<IconSet> set =
            LoadIconSequence(record.baseResource, record.resourceCount, size,
                             static_cast<std::uint32_t>(record.animationLinger), 0, record.reverse);
        // A sequence that fails to load leaves no entry under that name, and the other icon sets
        // still load.
        if (!set) {
            tookAll = false;
            continue;
        }
        templates[record.getName()] = std::move(set);
    }
    return tookAll;
}

}  // namespace tray
