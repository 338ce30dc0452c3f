/*
 * Defines the CUpdateUnavailableDlg notice dialog on top of CNoticeAlertDlg, with its own
 * template, page and title resources. The default constructor gets the application from
 * requireAlertApplication. The destructor clears the application's updateUnavailableDialog slot,
 * but only while that slot still points at this dialog. FillPage writes the subtitle and
 * description texts and one Close button into the page.
 */
#include "dialogs/CUpdateUnavailableDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr os::UINT TEMPLATE = 116;
constexpr os::UINT PAGE = 160;
constexpr os::UINT TITLE = 0x70134;
constexpr std::uint32_t MSG_SUBTITLE = 0x700E5;
constexpr std::uint32_t MSG_DESCRIPTION = 0x700E6;

const ButtonTableRow BUTTONS[] = {
    {L"b_close.png", L"b_close_f2.png", L"Close", 0, true, false, L"update_unavailable_close"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CUpdateUnavailableDlg)

CUpdateUnavailableDlg::CUpdateUnavailableDlg() : CUpdateUnavailableDlg(requireAlertApplication()) {}

CUpdateUnavailableDlg::CUpdateUnavailableDlg(CTrayApp& app)
    : CNoticeAlertDlg(app, TEMPLATE, PAGE, TITLE) {}

CUpdateUnavailableDlg::~CUpdateUnavailableDlg() { clearDialogSlot(app.updateUnavailableDialog, this); }

void CUpdateUnavailableDlg::FillPage(os::CDataExchange* exchange) {
    DDX_InnerText(exchange, L"Subtitle", loadMessageText(MSG_SUBTITLE));
    DDX_InnerText(exchange, L"Description", loadMessageText(MSG_DESCRIPTION));
    // The 1 is the row count of BUTTONS, so adding a row to the table needs this count raised as
    // well.
    DDX_ButtonTable(exchange, BUTTONS, 1);
}

}  // namespace tray
