/*
 * Runs the "updating" dialog while the agent downloads. Cancel (by click, Enter on it, or Esc)
 * goes to cancel(): it calls CancelUpdate(true), shows an information box when that returns true,
 * and closes. Close only closes the window and leaves the download running. The destructor passes
 * the application's updateProgressDialog slot and this object to clearDialogSlot, which the
 * available dialog relies on to know whether one is open.
 */
#include "dialogs/CUpdateProgressDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr os::UINT TEMPLATE = 419;
constexpr os::UINT PAGE = 519;
constexpr os::UINT TITLE = 0x70137;
constexpr std::uint32_t MSG_SUBTITLE = 0x70115;
constexpr std::uint32_t MSG_UPDATE_CANCELLED = 0x700CC;

const ButtonTableRow BUTTONS[] = {
    {L"b_cancel.png", L"b_cancel_f2.png", L"Cancel", 0, true, false, L"update_progress_cancel"},
    {L"b_close.png", L"b_close_f2.png", L"Close", 0, true, false, L"update_progress_close"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CUpdateProgressDlg)

CUpdateProgressDlg::CUpdateProgressDlg() : CUpdateProgressDlg(requireAlertApplication()) {}

CUpdateProgressDlg::CUpdateProgressDlg(CTrayApp& app) : CAppAlertDlg(app, TEMPLATE, PAGE, TITLE) {}

CUpdateProgressDlg::~CUpdateProgressDlg() { clearDialogSlot(app.updateProgressDialog, this); }

void CUpdateProgressDlg::FillPage(os::CDataExchange* exchange) {
    DDX_InnerText(exchange, L"Subtitle", loadMessageText(MSG_SUBTITLE));
    // The literal 2 is the row count of BUTTONS.
    DDX_ButtonTable(exchange, BUTTONS, 2);
}

int CUpdateProgressDlg::GetDialogWidth() { return 360; }

int CUpdateProgressDlg::GetDialogHeight() { return 200; }

void CUpdateProgressDlg::cancel() {
    // A false result skips the box and closes at once. A true result shows the box, and a window
    // closed while the box was open is not asked again.
    if (app.CancelUpdate(true) &&
        ShowMessageBox(loadMessageText(MSG_UPDATE_CANCELLED), os::MB_ICONINFORMATION, true) == CLOSED_WHILE_BOX_OPEN)
        return;
    RequestClose();
}

os::HRESULT CUpdateProgressDlg::OnCancelClick(os::IHTMLElement*) {
    cancel();
    return os::S_OK;
}

// Hides the dialog without cancelling; the download goes on.
os::HRESULT CUpdateProgressDlg::OnCloseClick(os::IHTMLElement*) {
    RequestClose();
    return os::S_OK;
}

os::HRESULT CUpdateProgressDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Cancel") cancel();
    if (name == L"Close") RequestClose();
    return os::S_OK;
}

os::HRESULT CUpdateProgressDlg::OnCancelAction() {
    cancel();
    return os::S_OK;
}

const os::DHtmlEventMap* CUpdateProgressDlg::GetDHtmlEventMap() const {
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CUpdateProgressDlg::OnCancelClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Cancel"),
        os::dhtmlEvent<&CUpdateProgressDlg::OnCloseClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Cancel"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Cancel"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
