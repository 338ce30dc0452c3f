/*
 * Runs the update offer. FillPage writes the installed version, the offer's updateDetails, labels,
 * and the two buttons. A click or Enter on Update runs update(): it closes any check dialog, makes
 * sure one progress dialog is registered in the application's slot and open, asks the agent to
 * download, and closes. Close runs decline(), which calls CancelUpdate(false) and closes. The
 * destructor passes the application's updateAvailableDialog slot and this object to
 * clearDialogSlot.
 */
#include "dialogs/CUpdateAvailableDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/CUpdateCheckDlg.h"
#include "dialogs/CUpdateProgressDlg.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr os::UINT TEMPLATE = 115;
constexpr os::UINT PAGE = 159;
constexpr os::UINT TITLE = 0x70133;
constexpr std::uint32_t MSG_SUBTITLE = 0x7010D;
constexpr std::uint32_t MSG_INSTALLED_VERSION = 0x7010F;
constexpr std::uint32_t MSG_UPDATE_DETAILS = 0x70110;
constexpr std::uint32_t MSG_DOWNLOAD_NOT_SENT = 0x700C6;

const ButtonTableRow BUTTONS[] = {
    {L"b_update1.png", L"b_update1_f2.png", L"Update", 0, true, false, L"update_available_update"},
    {L"b_close.png", L"b_close_f2.png", L"Close", 0, true, false, L"update_available_close"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CUpdateAvailableDlg)

CUpdateAvailableDlg::CUpdateAvailableDlg() : CUpdateAvailableDlg(requireAlertApplication()) {}

CUpdateAvailableDlg::CUpdateAvailableDlg(CTrayApp& app) : CAppAlertDlg(app, TEMPLATE, PAGE, TITLE) {}

CUpdateAvailableDlg::~CUpdateAvailableDlg() { clearDialogSlot(app.updateAvailableDialog, this); }

void CUpdateAvailableDlg::FillPage(os::CDataExchange* exchange) {
    DDX_InnerText(exchange, L"installed_version", app.GetProductVersionText());
    DDX_InnerText(exchange, L"details", updateDetails);
    DDX_InnerText(exchange, L"Subtitle", loadMessageText(MSG_SUBTITLE));
    DDX_ElementHtml(exchange, L"InstalledVersion", loadMessageText(MSG_INSTALLED_VERSION), false);
    DDX_ElementHtml(exchange, L"UpdateDetails", loadMessageText(MSG_UPDATE_DETAILS), false);
    // The literal 2 is the row count of BUTTONS; it has to change along with the table.
    DDX_ButtonTable(exchange, BUTTONS, 2);
}

int CUpdateAvailableDlg::GetDialogWidth() { return 360; }

int CUpdateAvailableDlg::GetDialogHeight() { return 200; }

void CUpdateAvailableDlg::update() {
    // An offer ends the check, so an open check dialog is asked to close first.
    requestSlotClose(app.updateCheckDialog);
    // An existing progress dialog is reused. A new one is stored in the slot before Open, under
    // the application's main window.
    if (app.updateProgressDialog == nullptr) {
        auto* progress = new CUpdateProgressDlg(app);
        app.updateProgressDialog = progress;
        progress->Open(app.m_pMainWnd);
    }
    // When the download request is refused, the progress dialog stays open and a box says so. A
    // close that arrives during the box ends the handler there.
    if (!app.SendDownloadUpdateCmd() &&
        ShowMessageBox(loadMessageText(MSG_DOWNLOAD_NOT_SENT), os::MB_ICONERROR, true) == CLOSED_WHILE_BOX_OPEN)
        return;
    RequestClose();
}

void CUpdateAvailableDlg::decline() {
    // Passes false, where the check and progress dialogs pass true.
    app.CancelUpdate(false);
    RequestClose();
}

os::HRESULT CUpdateAvailableDlg::OnUpdateClick(os::IHTMLElement*) {
    update();
    return os::S_OK;
}

os::HRESULT CUpdateAvailableDlg::OnCloseClick(os::IHTMLElement*) {
    decline();
    return os::S_OK;
}

os::HRESULT CUpdateAvailableDlg::OnLinkActivated(std::wstring name) {
    // Two separate tests, but the names differ, so at most one action runs.
    if (name == L"Update") update();
    if (name == L"Close") decline();
    return os::S_OK;
}

const os::DHtmlEventMap* CUpdateAvailableDlg::GetDHtmlEventMap() const {
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CUpdateAvailableDlg::OnUpdateClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Update"),
        os::dhtmlEvent<&CUpdateAvailableDlg::OnCloseClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Update"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Update"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
