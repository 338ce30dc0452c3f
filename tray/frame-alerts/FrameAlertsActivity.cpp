#include "frame-alerts/FrameAlerts.h"

#include <memory>
#include <string>

#include "app/TrayApp.h"
#include "foundation/TrayLog.h"

namespace tray {

// The oldest row the reader handed over joins the activity page and the user's own event log, from
// which the history is read again at the next start.
void FrameAlerts::OnActivityItem() {
    std::unique_ptr<ActivityItem> item = app_.lists.activityHandOver.PopBack();
    if (!item) return;
    const std::wstring sequence = item->sequence;
    const std::wstring eventName = item->eventName;
    const std::wstring parameters = item->parameters;
    const std::wstring time = item->date.toText(DateTime::EVENT_LOG_FORMAT);
    app_.lists.activityPage.PushFront(std::move(item));
    std::wstring failure;
    if (!app_.AppendActivityEvent(failure, sequence, eventName, parameters, time))
        writeTrayLog(L"Activity record " + sequence + L" was not written to the event log. " + failure);
    postToFrame(frame_.GetSafeHwnd(), WM_REFRESH_PAGE, PAGE_ACTIVITY);
}

}  // namespace tray
