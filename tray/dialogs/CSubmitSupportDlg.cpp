/*
 * Runs the support form as a modal HTML dialog that the owner can run again on the same object.
 * FillPage moves the address and description fields into userName and description, and writes the
 * labels and buttons only when loading. Every submit path (a click on Enter, Enter on that
 * element, or Enter with nothing focused) reaches Submit. Submit validates the address, then sends
 * both texts with productLogFolder through the tray application. When validation or sending fails,
 * a box is shown, and EndToReopen ends the run with reopenForm set so the owner shows the form
 * again. OnInitDialog clears reopenForm and closing at the start of every run.
 */
#include "dialogs/CSubmitSupportDlg.h"

#include <string>

#include "dialogs/AlertApplication.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"
#include "platform/InstallRoot.h"
#include "platform/SpecialFolders.h"

namespace tray {

namespace {

// Message ids given to loadMessageText. The first three fill page labels; the last two are the box
// texts for Submit's two failure paths.
constexpr std::uint32_t MSG_SUBTITLE = 0x70152;
constexpr std::uint32_t MSG_USER_TITLE = 0x70153;
constexpr std::uint32_t MSG_DESCRIPTION_TITLE = 0x7016D;
constexpr std::uint32_t MSG_INVALID_ADDRESS = 0x70157;
constexpr std::uint32_t MSG_NOT_SENT = 0x7000E;

// The third column names the elements that the event map and OnLinkActivated match on ("Enter",
// "Close"). The row count passed to DDX_ButtonTable comes from std::size, so a row can be added
// here alone.
const ButtonTableRow BUTTONS[] = {
    {L"b_ok.png", L"b_ok_f2.png", L"Enter", 0, true, false, L"submit_for_support_enter"},
    {L"b_cancel.png", L"b_cancel_f2.png", L"Close", 0, true, false, L"submit_for_support_close"},
};

// The folder the agent collects for support: the product's log folder.
std::wstring productLogFolder() {
    // Filled only when getAppDataDirectory returns true; when it returns false, the install root
    // is used instead, and "\log" is appended in either case.
    std::wstring folder;
    if (!vq::getAppDataDirectory(folder)) folder = vq::getInstallRoot();
    return folder + L"\\log";
}

}  // namespace

IMPLEMENT_DYNCREATE(CSubmitSupportDlg)

CSubmitSupportDlg::CSubmitSupportDlg(os::CWnd* parent)
    : CHarbinalDlg(TEMPLATE_ID, PAGE_ID, parent, TITLE_MESSAGE, true, true) {}

bool CSubmitSupportDlg::IsValidEmailAddress(const std::wstring& text) {
    const std::size_t at = text.find(L'@');
    const std::size_t dot = text.rfind(L'.');
    if (at == std::wstring::npos || dot == std::wstring::npos) return false;
    return at > 0 && dot > at + 1 && dot + 1 < text.size();
}

// With no window (between two runs) there is nothing to close, so the call reports success without
// reaching the base.
bool CSubmitSupportDlg::RequestClose() {
    if (!os::IsWindow(GetSafeHwnd())) return true;
    return CHarbinalDlg::RequestClose();
}

const os::MessageMap* CSubmitSupportDlg::GetMessageMap() const {
    // WM_CLOSE keeps its default processing, which ends the modal loop with IDCANCEL.
    static const os::MessageMapEntry entries[] = {
        os::onActivate<&CHarbinalDlg::OnActivate>(),
    };
    // Built once, on the first call, and chained to CDHtmlDialog's map, so messages not listed
    // here fall through to it.
    static const os::MessageMap map(CDHtmlDialog::GetMessageMap(), entries);
    return &map;
}

const os::DHtmlEventMap* CSubmitSupportDlg::GetDHtmlEventMap() const {
    using namespace os;
    // "Close" and "Enter" serve as ids for the click entries and as class names for the focus
    // entries. The two text fields are bound by element to onfocus and onblur.
    static const DHtmlEventMapEntry entries[] = {
        dhtmlEvent<&CSubmitSupportDlg::OnCloseClick>(DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        dhtmlEvent<&CSubmitSupportDlg::OnSubmit>(DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Enter"),
        dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Enter"),
        dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
        dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Enter"),
        // The text fields themselves, so that the base knows when one has the focus (Backspace
        // reaches it, Enter in it submits).
        dhtmlEventElement<&CHarbinalDlg::OnElementFocusIn>(DISPID_HTMLELEMENTEVENTS_ONFOCUS, L"user_name"),
        dhtmlEventElement<&CHarbinalDlg::OnElementFocusOut>(DISPID_HTMLELEMENTEVENTS_ONBLUR, L"user_name"),
        dhtmlEventElement<&CHarbinalDlg::OnElementFocusIn>(DISPID_HTMLELEMENTEVENTS_ONFOCUS, L"description"),
        dhtmlEventElement<&CHarbinalDlg::OnElementFocusOut>(DISPID_HTMLELEMENTEVENTS_ONBLUR, L"description"),
    };
    static const DHtmlEventMap map(entries);
    return &map;
}

os::HRESULT CSubmitSupportDlg::ShowContextMenu(os::DWORD kind, os::IHTMLElement*) {
    // A host handler's S_FALSE lets the browser show its own menu, and S_OK counts the menu as
    // shown, so every target except a control gets no menu.
    return kind == os::CONTEXT_MENU_CONTROL ? os::S_FALSE : os::S_OK;
}

os::BOOL CSubmitSupportDlg::OnInitDialog() {
    // The base initialises the page first; the flags are reset after it, so a run ended by Close
    // is never read as a reopen left over from an earlier run.
    const os::BOOL result = CHarbinalDlg::OnInitDialog();
    reopenForm = false;
    // The same object runs again after a rejected address: a close asked of an earlier run is done.
    closing = false;
    SetContextMenuAllowed(true);
    return result;
}

void CSubmitSupportDlg::FillPage(os::CDataExchange* exchange) {
    DDX_DHtml_ElementValue(exchange, L"user_name", userName);
    DDX_DHtml_ElementValue(exchange, L"description", description);
    // On save only the two fields are read back; labels and buttons are written only when the page
    // is loaded.
    if (exchange->m_bSaveAndValidate) return;
    std::wstring text = loadMessageText(MSG_SUBTITLE);
    DDX_DHtml_ElementInnerText(exchange, L"Subtitle", text);
    text = loadMessageText(MSG_USER_TITLE);
    DDX_DHtml_ElementInnerText(exchange, L"user_title", text);
    text = loadMessageText(MSG_DESCRIPTION_TITLE);
    DDX_DHtml_ElementInnerText(exchange, L"description_title", text);
    DDX_ButtonTable(exchange, BUTTONS, static_cast<os::UINT>(std::size(BUTTONS)));
}

// Enter on a focused button takes the same paths as clicking it: "Enter" submits, and "Close" ends
// with IDCANCEL.
os::HRESULT CSubmitSupportDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Enter") Submit();
    else if (name == L"Close") EndDialog(os::IDCANCEL);
    return os::S_OK;
}

os::HRESULT CSubmitSupportDlg::OnDefaultAction() {
    Submit();
    return os::S_OK;
}

os::HRESULT CSubmitSupportDlg::OnCancelAction() {
    EndDialog(os::IDCANCEL);
    return os::S_OK;
}

os::HRESULT CSubmitSupportDlg::OnSubmit(os::IHTMLElement*) {
    Submit();
    return os::S_OK;
}

os::HRESULT CSubmitSupportDlg::OnCloseClick(os::IHTMLElement*) {
    EndDialog(os::IDCANCEL);
    return os::S_OK;
}

void CSubmitSupportDlg::Submit() {
    // Pulls the typed texts into userName and description first, so both the check and the send
    // see what is on screen.
    UpdateData(os::TRUE);
    if (userName.empty() || !IsValidEmailAddress(userName)) {
        // If the window was asked to close while the box was open, the run is left to end as
        // asked, and no reopen is set up.
        if (ShowMessageBox(loadMessageText(MSG_INVALID_ADDRESS), os::MB_ICONINFORMATION, true) != CLOSED_WHILE_BOX_OPEN)
            EndToReopen();
        return;
    }
    // A null application is treated like a send that failed.
    CTrayApp* app = alertApplication();
    // A request the agent never got is told, and the form comes back with what the user typed,
    // instead of closing as if it had gone.
    if (app == nullptr || !app->SendSubmitCustomerFolderCmd(productLogFolder(), userName, description)) {
        if (ShowMessageBox(loadMessageText(MSG_NOT_SENT), os::MB_ICONERROR, true) != CLOSED_WHILE_BOX_OPEN)
            EndToReopen();
        return;
    }
    // Success ends with IDOK and reopenForm clear, which is how the owner tells a sent form from
    // one that only wants showing again.
    reopenForm = false;
    EndDialog(os::IDOK);
}

// Also ends with IDOK; only ReopenRequested tells this case apart from a successful send.
void CSubmitSupportDlg::EndToReopen() {
    reopenForm = true;
    EndDialog(os::IDOK);
}

}  // namespace tray
