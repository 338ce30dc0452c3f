/*
 * Copies the reportable-event configuration's notification windows and event-log rows into the
 * hidden frame's template maps, keyed by each entry's name. Both loaders walk the configuration
 * with its first/next pair and pass displayed texts through bracketsToAngles. A failed allocation
 * skips that entry, and the loop goes on; the skip shows only as a false result. Without a
 * configuration, nothing is added and the result is true.
 */
#include <new>

#include "EventTexts.h"
#include "TrayApp.h"
#include "os/Text.h"

namespace tray {

namespace {

// Every bit set: the template's 64-bit field, which the frame fills in for each notification.
constexpr std::uint64_t UNSET_EXPIRY = ~std::uint64_t{0};

// The text is taken by value, so the caller's string stays as it was and the converted copy is
// returned.
std::wstring withAngles(std::wstring text) {
    bracketsToAngles(text);
    return text;
}

}  // namespace

bool CTrayApp::LoadNotificationMessages(NotificationTemplates& templates) const {
    if (!reportableEvents) return true;
    bool tookAll = true;
    // One object is reused for the whole walk: each first/next call overwrites it, so every field
    // is copied out before the next call.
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
        // A later entry with the same name replaces the earlier record, which its unique_ptr then
        // frees.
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
        // The lower-case key is computed after the bracket conversion, so it matches the text the
        // row shows.
        item->listTextKey = os::toLowerUnicode(item->listText);
        item->detail = withAngles(entry.getDetail());
        templates[entry.getName()] = std::move(item);
    }
    return tookAll;
}

}  // namespace tray
