#pragma once
// The private messages of the tray program's hidden frame: those its dialogs post or send to it,
// and those the reader thread posts with the records some of them carry. The reader never touches
// a dialog, a dialog slot or the control centre: whatever needs one of them is posted here, and the
// frame does it on the user-interface thread in the order posted.
//
// A message that carries a record passes its ownership in lParam: the frame's handler deletes it
// (a null lParam is ignored); when the post fails, the sender deletes it (postOwnedToFrame).
#include <cstdint>
#include <memory>
#include <string>

#include "os/Windows.h"

namespace tray {

constexpr os::UINT WM_REBOOT_REQUIRED = os::WM_USER + 1;
constexpr os::UINT WM_THREAT_DETECTED = os::WM_USER + 2;  // a record waits in DetectedThreatQueue
constexpr os::UINT WM_AGENT_SHUTDOWN_DETECTED = os::WM_USER + 3;
constexpr os::UINT WM_NOTIFICATION_QUEUED = os::WM_USER + 4;
constexpr os::UINT WM_TRUSTED_IMAGE_CHANGED = os::WM_USER + 5;  // a record waits in TrustedChangedQueue
// The frame opens the removal-in-progress dialog unless one is open or ShowMalwareRemovalInProgress
// is 0; only when it opens it, the removal-in-progress flag becomes 1.
constexpr os::UINT WM_REMOVAL_STARTED = os::WM_USER + 6;
constexpr os::UINT WM_ITEM_REMOVED = os::WM_USER + 7;   // an item waits in the removed-items list
constexpr os::UINT WM_ITEM_RESTORED = os::WM_USER + 8;
// lParam: UpdateOffer. The frame asks the update-check dialog to close; the offer is dropped when an
// update-available dialog exists or a removal is in progress; otherwise the frame keeps the update
// text, sets the update-requested flag and opens the update-available dialog with the offer.
constexpr os::UINT WM_UPDATE_AVAILABLE = os::WM_USER + 9;
// lParam: the update text (std::wstring). The frame asks the update-check dialog to close and keeps
// the text as the update text.
constexpr os::UINT WM_UPDATE_UNAVAILABLE = os::WM_USER + 10;
// lParam: UpdateFailure. The frame asks the update-check and update-progress dialogs to close and,
// when the failure has a text and no update-error dialog exists, opens one with the text.
constexpr os::UINT WM_UPDATE_ERROR = os::WM_USER + 11;
// lParam: the downloaded installer's path (std::wstring). The frame clears the download-running
// flag, asks the update-check and update-progress dialogs to close and keeps the path.
constexpr os::UINT WM_UPDATE_DOWNLOADED = os::WM_USER + 12;
// Sent: opens the control centre, or shows it when it is open.
constexpr os::UINT WM_OPEN_CONTROL_CENTER = os::WM_USER + 13;
// lParam: the control centre's page to refresh (PAGE_...).
constexpr os::UINT WM_REFRESH_PAGE = os::WM_USER + 14;
// Posted with a heap copy of a web address (std::wstring*) as lParam: the frame opens it in the
// user's browser and deletes the copy.
constexpr os::UINT WM_OPEN_URL = os::WM_USER + 15;
constexpr os::UINT WM_ICON_SET_QUEUED = os::WM_USER + 17;
constexpr os::UINT WM_ACTIVITY_QUEUED = os::WM_USER + 18;
constexpr os::UINT WM_TOOLTIP_CHANGED = os::WM_USER + 19;
constexpr os::UINT WM_REBOOT_STILL_NEEDED = os::WM_USER + 20;
// The configuration version changed: when the control centre is open, it recomputes its
// agent-status texts without refreshing its page.
constexpr os::UINT WM_CONFIG_VERSION_CHANGED = os::WM_USER + 21;
// lParam: the pages (PAGE_BIT of each) whose list is asked of the agent again when the control
// centre is open on one of them.
constexpr os::UINT WM_REQUEST_SHOWN_LIST = os::WM_USER + 22;
// The watcher could not register the user interface with the agent: the frame starts its one-shot
// timer 5, which tries again (CTrayApp::RegisterUiThroughWatcher).
constexpr os::UINT WM_RETRY_WATCHER_REGISTRATION = os::WM_USER + 23;
// The user-interface language changed (CTrayApp::ChangeLanguage): when the control centre is open,
// it redraws its agent status and loads its current page again, in the new language.
constexpr os::UINT WM_LANGUAGE_CHANGED = os::WM_USER + 24;
// The last of the frame's private messages.
constexpr os::UINT WM_LAST_FRAME_MESSAGE = WM_LANGUAGE_CHANGED;

// The control centre's pages.
constexpr os::LPARAM PAGE_STATUS = 0;
constexpr os::LPARAM PAGE_QUARANTINE = 1;
constexpr os::LPARAM PAGE_ALLOWED_ITEMS = 2;
constexpr os::LPARAM PAGE_PROCESSES = 3;
constexpr os::LPARAM PAGE_SETTINGS = 4;
constexpr os::LPARAM PAGE_ACTIVITY = 5;
constexpr os::LPARAM pageBit(os::LPARAM page) { return os::LPARAM{1} << page; }

// An update the agent offers: what the update-available dialog shows, and the update text.
struct UpdateOffer {
    std::wstring text1;
    std::wstring text2;
    std::wstring text4;
    std::wstring updateText;
};

// A failed update: the error dialog's text, empty when the user did not ask for the update (then
// no dialog opens).
struct UpdateFailure {
    std::wstring text;
};

// Posts to the frame; false when there is no frame or the post failed.
bool postToFrame(os::HWND frame, os::UINT message, os::LPARAM lParam = 0);

// Posts the record's ownership to the frame; a record the post could not carry is deleted here.
template <class Record>
bool postOwnedToFrame(os::HWND frame, os::UINT message, std::unique_ptr<Record> record) {
    if (!postToFrame(frame, message, reinterpret_cast<os::LPARAM>(record.get()))) return false;
    record.release();
    return true;
}

}  // namespace tray
