/*
 * Runs the "update failed" notice. The text in errorDescription has to be set before the page is
 * filled. FillPage writes the loaded subtitle, that text and a single Close button; closing is
 * left to CNoticeAlertDlg. The destructor passes the application's updateErrorDialog slot and this
 * object to clearDialogSlot.
 */
#include "dialogs/CUpdateErrorDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr os::UINT TEMPLATE = 117;
constexpr os::UINT PAGE = 161;
constexpr os::UINT TITLE = 0x70135;
constexpr std::uint32_t MSG_SUBTITLE = 0x70112;

const ButtonTableRow BUTTONS[] = {
    {L"b_close.png", L"b_close_f2.png", L"Close", 0, true, false, L"update_error_close"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CUpdateErrorDlg)

CUpdateErrorDlg::CUpdateErrorDlg() : CUpdateErrorDlg(requireAlertApplication()) {}

CUpdateErrorDlg::CUpdateErrorDlg(CTrayApp& app) : CNoticeAlertDlg(app, TEMPLATE, PAGE, TITLE) {}

CUpdateErrorDlg::~CUpdateErrorDlg() { clearDialogSlot(app.updateErrorDialog, this); }

void CUpdateErrorDlg::FillPage(os::CDataExchange* exchange) {
    DDX_InnerText(exchange, L"Subtitle", loadMessageText(MSG_SUBTITLE));
    // Written as inner text, so the sentence is shown literally and never parsed as HTML.
    DDX_InnerText(exchange, L"description", errorDescription);
    // The literal 1 is the row count of BUTTONS.
    DDX_ButtonTable(exchange, BUTTONS, 1);
}

}  // namespace tray
