/*
 * Shows notifications as toasts, one at a time, in the bottom-right corner of the work area. Open
 * creates a toast for a record from the application's toast list, stores it in shown_ and arms its
 * auto-close timer. The timer, the OK button or CloseShown end it through WM_CLOSE. The destructor
 * acknowledges a record whose OK was clicked, takes the record off the toast list and, when the
 * toast closed itself, opens the record now at the list's tail, so each toast's destruction starts
 * the next.
 */
#include "dialogs/CNotificationDlg.h"

#include <algorithm>
#include <string>

#include "foundation/AgentMarkup.h"
#include "dialogs/AlertApplication.h"
#include "queues/NotificationQueue.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"

namespace tray {

namespace {

// The scrolling area leaves room for the window's frame and the OK line.
constexpr int AREA_HEIGHT_MARGIN = 40;
constexpr int AREA_WIDTH_MARGIN = 10;

// Each side is at least MIN_SIDE, even when the record asks for 0.
int side(std::uint16_t wanted) { return std::max<int>(wanted, CNotificationDlg::MIN_SIDE); }

}  // namespace

os::UINT toastTimerPeriod(std::uint32_t durationSeconds) {
    // Computed in 64 bits: 5,000,000 seconds gives 5,000,000,000 ms, more than 32 bits hold, and
    // that is clamped to USER_TIMER_MAXIMUM.
    const std::uint64_t milliseconds = std::uint64_t{durationSeconds} * 1000u;
    return static_cast<os::UINT>(std::min<std::uint64_t>(milliseconds, os::USER_TIMER_MAXIMUM));
}

std::wstring buildToastHtml(const vq::NotificationMsgStruct& notification) {
    // For a 300 by 200 toast, with both sides at least MIN_SIDE, the scrolling area is 290 wide
    // and 160 high.
    return L"<div style=\"position:relative; height:" + std::to_wstring(side(notification.height) - AREA_HEIGHT_MARGIN) +
           L"px; width:" + std::to_wstring(side(notification.width) - AREA_WIDTH_MARGIN) +
           L"px; overflow:auto;\"><div class=\"message_head\" style=\"width:100%;\">" + formattingOnly(notification.title) +
           L" </div>" + formattingOnly(notification.body) + L"</div>";
}

IMPLEMENT_DYNCREATE(CNotificationDlg)

CNotificationDlg::CNotificationDlg() : CNotificationDlg(nullptr, nullptr) {}

CNotificationDlg::CNotificationDlg(vq::NotificationMsgStruct* notification, os::CWnd* parent)
    : CHarbinalDlg(TEMPLATE_ID, PAGE_ID, parent, 0, false, false), notification(notification) {}

CNotificationDlg::~CNotificationDlg() {
    // shown_ is cleared only by the toast it still points to.
    if (shown_ == this) shown_ = nullptr;
    CTrayApp* app = alertApplication();
    if (app == nullptr || notification == nullptr) return;
    // Only an OK click acknowledges the record, and only when its key is not local; a failed send
    // is only logged.
    if (okClicked && !isLocalNotificationKey(notification->key) &&
        !app->SendProcessNotificationCmd(notification->key, ACKNOWLEDGED_CODE))
        writeTrayLog(L"NotificationDlg: Failed to send Process Notification command to the agent.");
    if (notification->displayCount > 0) --notification->displayCount;
    // This toast's own record leaves the list; one the message centre keeps stays alive there.
    if (app->lists.keptNotifications.Find(notification))
        app->lists.toastQueue.Detach(notification);
    else
        app->lists.toastQueue.Remove(notification, false);
    notification = nullptr;
    // A toast that goes with its owner (the program ends) leaves the next one in the list.
    if (closedItself) OpenNextToast();
}

bool CNotificationDlg::Open(vq::NotificationMsgStruct* notification, os::CWnd* parent) {
    auto* toast = new CNotificationDlg(notification, parent);
    // On failure OpenWindow has already deleted the toast, and its destructor ran with
    // closedItself false, so the next record is opened from here instead.
    if (!toast->OpenWindow(TEMPLATE_ID, parent, os::SW_SHOWNOACTIVATE)) {
        OpenNextToast();
        return false;
    }
    toast->StartAutoCloseTimer();
    // shown_ is set only after the window exists.
    shown_ = toast;
    return true;
}

void CNotificationDlg::CloseShown() {
    if (shown_ != nullptr) shown_->RequestClose();
}

void CNotificationDlg::OpenNextToast() {
    CTrayApp* app = alertApplication();
    if (app == nullptr) return;
    if (vq::NotificationMsgStruct* next = app->lists.toastQueue.PeekTail()) Open(next, app->m_pMainWnd);
}

os::UINT_PTR CNotificationDlg::StartAutoCloseTimer() {
    // A duration of 0 sets no timer, so the toast stays until OK or CloseShown.
    if (notification == nullptr || notification->durationSeconds == 0) return 0;
    const os::UINT_PTR result = SetTimer(CLOSE_TIMER, toastTimerPeriod(notification->durationSeconds));
    // Remembered so OnClose kills only a timer that was actually set.
    timerArmed = result != 0;
    return result;
}

os::BOOL CNotificationDlg::OnInitDialog() {
    CHarbinalDlg::OnInitDialog();
    // Cleared so that only an OK click during this window's life acknowledges the record.
    okClicked = false;
    os::RECT workArea{};
    os::SystemParametersInfoW(os::SPI_GETWORKAREA, 0, &workArea, 0);
    const int width = GetDialogWidth();
    const int height = GetDialogHeight();
    // The window's bottom-right corner sits EDGE_MARGIN inside the work area's corner, and the
    // window is shown without taking focus.
    SetWindowPos(os::HWND_TOP, workArea.right - EDGE_MARGIN - width, workArea.bottom - EDGE_MARGIN - height, width,
                 height, os::SWP_SHOWWINDOW | os::SWP_NOACTIVATE);
    return os::TRUE;
}

void CNotificationDlg::FillPage(os::CDataExchange* exchange) {
    if (exchange->m_bSaveAndValidate || notification == nullptr) return;
    DDX_ElementHtml(exchange, L"body", buildToastHtml(*notification), false);
}

int CNotificationDlg::GetDialogWidth() { return side(notification != nullptr ? notification->width : 0); }

int CNotificationDlg::GetDialogHeight() { return side(notification != nullptr ? notification->height : 0); }

os::HRESULT CNotificationDlg::OnOkClick(os::IHTMLElement*) {
    // Set before the close so the destructor sends the acknowledgement.
    okClicked = true;
    PostMessage(os::WM_CLOSE);
    return os::S_OK;
}

void CNotificationDlg::OnClose() {
    // The timer is stopped before the window goes, so no WM_TIMER follows the close.
    if (timerArmed) KillTimer(CLOSE_TIMER);
    CHarbinalDlg::OnClose();
}

void CNotificationDlg::OnTimer(os::UINT_PTR timerId) {
    // The close is posted, so OnClose and the deletion run after this handler returns.
    if (timerId == CLOSE_TIMER) PostMessage(os::WM_CLOSE);
}

const os::MessageMap* CNotificationDlg::GetMessageMap() const {
    static const os::MessageMapEntry entries[] = {
        os::onClose<&CNotificationDlg::OnClose>(),
        os::onTimer<&CNotificationDlg::OnTimer>(),
        os::onActivate<&CHarbinalDlg::OnActivate>(),
    };
    // Messages without an entry here fall through to the HTML dialog's own map.
    static const os::MessageMap map(CDHtmlDialog::GetMessageMap(), entries);
    return &map;
}

const os::DHtmlEventMap* CNotificationDlg::GetDHtmlEventMap() const {
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CNotificationDlg::OnOkClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Ok"),
        os::dhtmlEvent<&CHarbinalDlg::OnCustomLinkClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"mirel_custom_link"),
        os::dhtmlEvent<&CHarbinalDlg::OnNavigationLinkClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK,
                                                             L"mirel_navigation_link"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
