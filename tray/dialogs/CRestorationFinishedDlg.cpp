/*
 * The restoration-finished alert's page. OnInitDialog renders the details markup from the agent's
 * document. FillPage then places the item's name, its shortened folder, that markup and the
 * message texts into the page's elements, together with the single Close button. Close and the
 * custom link are handled by the base classes' handlers through the event map.
 */
#include "dialogs/CRestorationFinishedDlg.h"

#include "dialogs/AlertApplication.h"
#include "foundation/HtmlMarkup.h"
#include "reports/RestorationDetailsReport.h"
#include "foundation/TextShapes.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr os::UINT TEMPLATE = 108;
constexpr os::UINT PAGE = 134;
constexpr os::UINT TITLE = 0x70131;
constexpr std::uint32_t MSG_SUBTITLE = 0x700E0;
constexpr std::uint32_t MSG_BACK = 0x700E1;
constexpr std::uint32_t MSG_FILE_NAME_TITLE = 0x700EB;
constexpr std::uint32_t MSG_PATH_TITLE = 0x700E2;
constexpr std::uint32_t MSG_DESCRIPTION = 0x700E3;
constexpr std::uint32_t MSG_MORE_DETAILS = 0x700E4;

const ButtonTableRow BUTTONS[] = {
    {L"b_close.png", L"b_close_f2.png", L"Close", 0, true, false, L"restore_finished_close"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CRestorationFinishedDlg)

CRestorationFinishedDlg::CRestorationFinishedDlg() : CRestorationFinishedDlg(requireAlertApplication()) {}

CRestorationFinishedDlg::CRestorationFinishedDlg(CTrayApp& app) : CNoticeAlertDlg(app, TEMPLATE, PAGE, TITLE) {}

os::BOOL CRestorationFinishedDlg::OnInitDialog() {
    // The document is rendered here rather than in FillPage, so it is converted once however often
    // the page is exchanged.
    buildRestorationDetailsHtml(restorationXml, detailsHtml);
    return CHarbinalDlg::OnInitDialog();
}

void CRestorationFinishedDlg::FillPage(os::CDataExchange* exchange) {
    // The file name is escaped so that characters such as < or & show as text inside the markup
    // element.
    DDX_ElementHtml(exchange, L"filename", escapeHtml(fileName, true), false);
    // The path is shortened first and escaped afterwards, so the shortening cannot cut through an
    // entity such as &amp;.
    DDX_ElementHtml(exchange, L"path", escapeHtml(abbreviateText(folderPath), true), false);
    // The rendered details go in as markup, without escaping.
    DDX_ElementHtml(exchange, L"details_html", detailsHtml, false);
    // The subtitle is loaded once and written to both subtitle elements.
    const std::wstring subtitle = loadMessageText(MSG_SUBTITLE);
    DDX_InnerText(exchange, L"Subtitle1", subtitle);
    DDX_InnerText(exchange, L"Subtitle2", subtitle);
    DDX_InnerText(exchange, L"back_link_text", loadMessageText(MSG_BACK));
    DDX_ElementHtml(exchange, L"FileNameTitle", loadMessageText(MSG_FILE_NAME_TITLE), false);
    DDX_InnerText(exchange, L"PathTitle", loadMessageText(MSG_PATH_TITLE));
    DDX_InnerText(exchange, L"RestoreFinishedDescription", loadMessageText(MSG_DESCRIPTION));
    DDX_InnerText(exchange, L"more_details", loadMessageText(MSG_MORE_DETAILS));
    // The literal 1 is the row count of BUTTONS; adding a row means raising it.
    DDX_ButtonTable(exchange, BUTTONS, 1);
}

int CRestorationFinishedDlg::GetDialogWidth() { return 400; }

int CRestorationFinishedDlg::GetDialogHeight() { return 260; }

const os::DHtmlEventMap* CRestorationFinishedDlg::GetDHtmlEventMap() const {
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CNoticeAlertDlg::OnCloseClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
        os::dhtmlEvent<&CHarbinalDlg::OnCustomLinkClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"mirel_custom_link"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
