/*
 * The removal-in-progress alert. FillPage shows the check box with its label, two texts and a
 * Close button, and when saving it turns the alerts off if the box is ticked. The button, a link
 * activation, Enter and Esc all go through the overridden RequestClose, which runs that save
 * through UpdateData before the base class closes the dialog.
 */
#include "dialogs/CRemovalInProgressDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/AlertMessageMap.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr std::uint32_t DONT_SHOW_LABEL = 0x700EE;
constexpr std::uint32_t SUBTITLE = 0x700F6;
constexpr std::uint32_t DESCRIPTION = 0x700F7;

const ButtonTableRow BUTTONS[] = {
    {L"b_close.png", L"b_close_f2.png", L"Close", 0, true, false, L"removal_in_progress_close"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CRemovalInProgressDlg)

CRemovalInProgressDlg::CRemovalInProgressDlg(os::CWnd* parent)
    : CHarbinalDlg(TEMPLATE_ID, PAGE_ID, parent, TITLE_MESSAGE, true, true) {}

CRemovalInProgressDlg::~CRemovalInProgressDlg() {
    if (CTrayApp* app = alertApplication()) clearDialogSlot(app->removalInProgressDialog, this);
}

bool CRemovalInProgressDlg::RequestClose() {
    // Saved once: a close already under way has read the box.
    if (!closing && os::IsWindow(GetSafeHwnd())) UpdateData(os::TRUE);
    return CHarbinalDlg::RequestClose();
}

void CRemovalInProgressDlg::FillPage(os::CDataExchange* exchange) {
    // This runs in both directions: loading ticks the box from dontShow, and saving reads it back
    // before the test below.
    DDX_DHtml_CheckBox(exchange, L"dont_show", dontShow);
    if (exchange->m_bSaveAndValidate) {
        CTrayApp* app = alertApplication();
        // For example, a ticked box (1) with the setting at 1 clears the setting and writes the
        // flags; with the setting already at 0, nothing is written.
        if (dontShow != 0 && app != nullptr && app->uiSettings.ShowMalwareRemovalInProgress != 0) {
            app->uiSettings.ShowMalwareRemovalInProgress = 0;
            // A failed write keeps the setting off for this session; nothing to tell the person.
            app->uiSettings.saveUserFlags();
        }
        // A save stops here, so the texts and buttons are written only when loading.
        return;
    }
    DDX_ElementHtml(exchange, L"dont_show_label", loadMessageText(DONT_SHOW_LABEL), false);
    for (auto [id, message] : {std::pair{L"Subtitle", SUBTITLE}, std::pair{L"Description", DESCRIPTION}}) {
        std::wstring text = loadMessageText(message);
        DDX_DHtml_ElementInnerText(exchange, id, text);
    }
    DDX_ButtonTable(exchange, BUTTONS, static_cast<os::UINT>(std::size(BUTTONS)));
}

os::HRESULT CRemovalInProgressDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Close") RequestClose();
    return os::S_OK;
}

os::HRESULT CRemovalInProgressDlg::OnDefaultAction() {
    RequestClose();
    return os::S_OK;
}

// Esc closes the same way the button does, so the box is saved on Esc as well.
os::HRESULT CRemovalInProgressDlg::OnCancelAction() {
    RequestClose();
    return os::S_OK;
}

os::HRESULT CRemovalInProgressDlg::OnCloseClick(os::IHTMLElement*) {
    RequestClose();
    return os::S_OK;
}

const os::MessageMap* CRemovalInProgressDlg::GetMessageMap() const {
    return simpleAlertMessageMap(CDHtmlDialog::GetMessageMap());
}

const os::DHtmlEventMap* CRemovalInProgressDlg::GetDHtmlEventMap() const {
    // The map is built once, on the first call, and shared by every instance; its three entries
    // bind the Close element's click, focus-in and focus-out events.
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CRemovalInProgressDlg::OnCloseClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
