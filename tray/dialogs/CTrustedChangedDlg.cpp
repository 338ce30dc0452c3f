/*
 * Runs the alert for a changed allowed item and sends the user's answer to the agent. FillPage
 * writes the changed file's name, HTML-escaped, into a formatted sentence, followed by two loaded
 * texts and the Continue and Remove buttons. A click or Enter on either button calls Answer with
 * that button's trustee action. Answer sends at most once, shows a box when the send fails, and
 * then asks the window to close. WM_CLOSE goes to CHarbinalDlg::OnClose, and no default or cancel
 * action is overridden.
 */
#include "dialogs/CTrustedChangedDlg.h"

#include <string>
#include <utility>

#include "dialogs/AlertApplication.h"
#include "foundation/HtmlMarkup.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr std::uint32_t MSG_ITEM_HAS_CHANGED = 0x700C5;
constexpr std::uint32_t MSG_SUBTITLE = 0x7010B;
constexpr std::uint32_t MSG_DESCRIPTION = 0x7010C;
constexpr std::uint32_t MSG_NOT_SENT = 0x7005E;

const ButtonTableRow BUTTONS[] = {
    {L"b_continue.png", L"b_continue_f2.png", L"Continue", 0, true, false, L"trusted_changed_continue"},
    {L"b_remove_list.png", L"b_remove_list_f2.png", L"Remove", 0, true, false, L"trusted_changed_remove"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CTrustedChangedDlg)

CTrustedChangedDlg::CTrustedChangedDlg() : CTrustedChangedDlg(nullptr, nullptr) {}

// Owns the change record. The default constructor passes null, so FillPage shows an empty name,
// and Answer sends nothing and shows the not-sent box.
CTrustedChangedDlg::CTrustedChangedDlg(std::unique_ptr<TrustedChangedInfo> changeInfo, os::CWnd* parent)
    : CHarbinalDlg(TEMPLATE_ID, PAGE_ID, parent, TITLE_MESSAGE, true, true), changeInfo(std::move(changeInfo)) {}

const os::MessageMap* CTrustedChangedDlg::GetMessageMap() const {
    static const os::MessageMapEntry entries[] = {
        os::onClose<&CHarbinalDlg::OnClose>(),
        os::onActivate<&CHarbinalDlg::OnActivate>(),
    };
    static const os::MessageMap map(CDHtmlDialog::GetMessageMap(), entries);
    return &map;
}

const os::DHtmlEventMap* CTrustedChangedDlg::GetDHtmlEventMap() const {
    using os::DISPID_HTMLELEMENTEVENTS_ONCLICK;
    using os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN;
    using os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT;
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CTrustedChangedDlg::OnContinueClick>(DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Continue"),
        os::dhtmlEvent<&CTrustedChangedDlg::OnRemoveClick>(DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Remove"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Continue"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Remove"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Continue"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Remove"),
        os::dhtmlEvent<&CHarbinalDlg::OnCustomLinkClick>(DISPID_HTMLELEMENTEVENTS_ONCLICK, L"mirel_custom_link"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

void CTrustedChangedDlg::FillPage(os::CDataExchange* exchange) {
    // Nothing is read back from this page; it is only filled.
    if (exchange->m_bSaveAndValidate) return;
    const std::wstring fileName = changeInfo ? changeInfo->fileName : std::wstring();
    // The name is inserted as HTML, so escapeHtml keeps a name containing '<' or '&' from turning
    // into markup.
    DDX_ElementHtml(exchange, L"item_has_changed",
                    formatMessageText(MSG_ITEM_HAS_CHANGED, {escapeHtml(fileName, false)}), false);
    std::wstring subtitle = loadMessageText(MSG_SUBTITLE);
    DDX_DHtml_ElementInnerText(exchange, L"Subtitle", subtitle);
    std::wstring description = loadMessageText(MSG_DESCRIPTION);
    DDX_DHtml_ElementInnerText(exchange, L"Description", description);
    DDX_ButtonTable(exchange, BUTTONS, static_cast<os::UINT>(std::size(BUTTONS)));
}

os::HRESULT CTrustedChangedDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Continue") Answer(ACTION_CONTINUE);
    else if (name == L"Remove") Answer(ACTION_REMOVE);
    return os::S_OK;
}

os::HRESULT CTrustedChangedDlg::OnContinueClick(os::IHTMLElement*) {
    Answer(ACTION_CONTINUE);
    return os::S_OK;
}

os::HRESULT CTrustedChangedDlg::OnRemoveClick(os::IHTMLElement*) {
    Answer(ACTION_REMOVE);
    return os::S_OK;
}

void CTrustedChangedDlg::Answer(std::uint8_t action) {
    // Set before anything is sent, because the error box runs its own loop, and a click during it
    // would otherwise send a second answer.
    if (answered) return;
    answered = true;
    CTrayApp* app = alertApplication();
    bool sent = false;
    if (app != nullptr && changeInfo) {
        // Remove may hand the program to the researchers, when the machine allows samples to go.
        const std::uint8_t submit = action == ACTION_REMOVE && app->uiSettings.AutoSubmissions != 0 ? 1 : 0;
        sent = app->SendProcessTrusteeCmd(changeInfo->id, changeInfo->path, changeInfo->keyText, action,
                                          changeInfo->flag1 ? 1 : 0, changeInfo->flag2 ? 1 : 0,
                                          changeInfo->flag3 ? 1 : 0, submit, 1);
    }
    // A successful send skips the box. A failed one shows it, and if the window was closed while
    // the box was open, it returns without asking again.
    if (!sent && ShowMessageBox(loadMessageText(MSG_NOT_SENT), os::MB_ICONERROR, true) == CLOSED_WHILE_BOX_OPEN)
        return;
    RequestClose();
}

}  // namespace tray
