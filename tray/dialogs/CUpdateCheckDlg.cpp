/*
 * Runs the "checking for updates" dialog with its single Cancel button. Building it asks the open
 * available, unavailable and error dialogs to close. Cancel, Enter on Cancel, and Esc all lead to
 * cancel(), which calls CancelUpdate(true) and then closes. The destructor passes the
 * application's updateCheckDialog slot and this object to clearDialogSlot.
 */
#include "dialogs/CUpdateCheckDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/CUpdateAvailableDlg.h"
#include "dialogs/CUpdateErrorDlg.h"
#include "dialogs/CUpdateUnavailableDlg.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr os::UINT TEMPLATE = 420;
constexpr os::UINT PAGE = 520;
constexpr os::UINT TITLE = 0x70138;
constexpr std::uint32_t MSG_SUBTITLE = 0x70111;

const ButtonTableRow BUTTONS[] = {
    {L"b_cancel.png", L"b_cancel_f2.png", L"Cancel", 0, true, false, L"update_check_cancel"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CUpdateCheckDlg)

CUpdateCheckDlg::CUpdateCheckDlg() : CUpdateCheckDlg(requireAlertApplication()) {}

CUpdateCheckDlg::CUpdateCheckDlg(CTrayApp& app) : CAppAlertDlg(app, TEMPLATE, PAGE, TITLE) {
    // Stale results from an earlier check are closed in this order before the new dialog exists.
    requestSlotClose(app.updateAvailableDialog);
    requestSlotClose(app.updateUnavailableDialog);
    requestSlotClose(app.updateErrorDialog);
}

CUpdateCheckDlg::~CUpdateCheckDlg() { clearDialogSlot(app.updateCheckDialog, this); }

void CUpdateCheckDlg::FillPage(os::CDataExchange* exchange) {
    DDX_InnerText(exchange, L"Subtitle", loadMessageText(MSG_SUBTITLE));
    // The literal 1 is the row count of BUTTONS.
    DDX_ButtonTable(exchange, BUTTONS, 1);
}

int CUpdateCheckDlg::GetDialogWidth() { return 360; }

int CUpdateCheckDlg::GetDialogHeight() { return 200; }

void CUpdateCheckDlg::cancel() {
    // The result of CancelUpdate is ignored; the dialog closes whether or not it succeeded.
    app.CancelUpdate(true);
    RequestClose();
}

os::HRESULT CUpdateCheckDlg::OnCancelClick(os::IHTMLElement*) {
    cancel();
    return os::S_OK;
}

os::HRESULT CUpdateCheckDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Cancel") cancel();
    return os::S_OK;
}

// Esc and Alt+F4 take the same path as the button, so leaving the dialog always cancels the
// update.
os::HRESULT CUpdateCheckDlg::OnCancelAction() {
    cancel();
    return os::S_OK;
}

const os::DHtmlEventMap* CUpdateCheckDlg::GetDHtmlEventMap() const {
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CUpdateCheckDlg::OnCancelClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Cancel"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Cancel"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Cancel"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
