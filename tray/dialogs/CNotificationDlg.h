#pragma once
// The notification toast: a small window in the lower right corner of the work area that shows one
// notification record (a title line and an HTML body) without taking the focus. It closes by itself
// after the record's display time, or when the person presses OK, which acknowledges an agent's
// notification to the agent. One toast is visible at a time: the records due wait in the toast
// list, and each toast, as it goes, opens the toast of the next one.
//
// The toast does not own its record: the record's holder count (displayCount) keeps it alive while
// a toast is due for it, and the lists delete it once no toast and no list holds it.
#include <cstdint>

#include "dialogs/CHarbinalDlg.h"
#include "Kernel/AgentMessages.h"

namespace tray {

class CNotificationDlg : public CHarbinalDlg {
    DECLARE_DYNCREATE(CNotificationDlg)

public:
    static constexpr os::UINT TEMPLATE_ID = 104;
    static constexpr os::UINT PAGE_ID = 165;
    static constexpr os::UINT_PTR CLOSE_TIMER = 1;
    // A record asks for a window size; sides below this count as this.
    static constexpr int MIN_SIDE = 150;
    // The toast stands this far inside the work area's lower right corner, as the product's windows
    // keep clear of the screen's edges (the notification area's balloons keep the same margin), rather
    // than flush against the edge and the taskbar.
    static constexpr int EDGE_MARGIN = 12;
    // The agent's answer to an acknowledged notification.
    static constexpr std::uint32_t ACKNOWLEDGED_CODE = 1;

    // As its run-time class makes it: without a record and without a parent.
    CNotificationDlg();
    CNotificationDlg(vq::NotificationMsgStruct* notification, os::CWnd* parent);
    ~CNotificationDlg() override;

    // Makes the toast of a record already counted in its holder count and queued in the toast list:
    // its window under `parent`, shown without activation, and its close timer. False when the window
    // could not be made; the toast has then gone as a closing toast goes (the record left the list).
    static bool Open(vq::NotificationMsgStruct* notification, os::CWnd* parent);
    // Asks the toast on the screen, if one shows, to close: an alert that needs the person comes.
    // The next record's toast follows as after any close.
    static void CloseShown();

    // The record shown; null for a toast made without one (through its run-time class).
    vq::NotificationMsgStruct* GetNotification() const { return notification; }
    // Starts the close timer for the record's display time (none for 0): the timer's result, 0
    // without a timer.
    os::UINT_PTR StartAutoCloseTimer();

    os::BOOL OnInitDialog() override;
    void FillPage(os::CDataExchange* exchange) override;
    // The window's sides: the record's, at least MIN_SIDE; MIN_SIDE for a toast without a record.
    int GetDialogWidth() override;
    int GetDialogHeight() override;

    os::HRESULT OnOkClick(os::IHTMLElement* element);

protected:
    const os::MessageMap* GetMessageMap() const override;
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;

private:
    void OnClose();
    void OnTimer(os::UINT_PTR timerId);
    // The next record of the toast list gets its toast.
    static void OpenNextToast();

    // The toast on the screen; one shows at a time, on the user-interface thread.
    inline static CNotificationDlg* shown_ = nullptr;

    vq::NotificationMsgStruct* notification;
    bool timerArmed = false;
    bool okClicked = false;
};

// The display time in milliseconds for a timer: computed without overflow, at most the longest
// period the system's timers take.
os::UINT toastTimerPeriod(std::uint32_t durationSeconds);

// The toast's page: the scrolling area of the window's size, the heading line and the body. Title
// and body are markup by contract, the agent's as the product's own, and keep their formatting only
// (no script).
std::wstring buildToastHtml(const vq::NotificationMsgStruct& notification);

}  // namespace tray
