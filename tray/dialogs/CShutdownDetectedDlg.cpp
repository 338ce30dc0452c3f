/*
 * The shutdown-detected alert. FillPage writes three texts, with the first description formatted
 * using the application's title, and the two buttons. Shutdown, reached by its button or a link
 * activation, checks the user's privilege, sends the authorised shutdown command through the
 * application and closes the dialog. Close only closes, and the destructor frees the application's
 * slot.
 */
#include "dialogs/CShutdownDetectedDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/AlertMessageMap.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr std::uint32_t SUBTITLE = 0x70102;
constexpr std::uint32_t DESCRIPTION_1 = 0x70103;
constexpr std::uint32_t DESCRIPTION_2 = 0x70105;
constexpr std::uint32_t SHUTDOWN_NOT_SENT = 0x70074;
constexpr std::uint32_t ADMINISTRATOR_NEEDED = 0x70078;

const ButtonTableRow BUTTONS[] = {
    {L"b_shutdown.png", L"b_shutdown_f2.png", L"Shutdown", 0, true, false, L"shutdown_detected_shutdown"},
    {L"b_cancel.png", L"b_cancel_f2.png", L"Close", 0, true, false, L"shutdown_detected_close"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CShutdownDetectedDlg)

CShutdownDetectedDlg::CShutdownDetectedDlg(os::CWnd* parent)
    : CHarbinalDlg(TEMPLATE_ID, PAGE_ID, parent, TITLE_MESSAGE, true, true) {}

CShutdownDetectedDlg::~CShutdownDetectedDlg() {
    if (CTrayApp* app = alertApplication()) clearDialogSlot(app->shutdownDetectedDialog, this);
}

void CShutdownDetectedDlg::FillPage(os::CDataExchange* exchange) {
    // Saving has nothing to read, because the page holds no inputs.
    if (exchange->m_bSaveAndValidate) return;
    const CTrayApp* app = alertApplication();
    // Without an application the title is empty, so the description is formatted with an empty
    // string.
    const std::wstring product = app != nullptr ? app->GetAppTitle() : std::wstring();
    for (auto [id, text] : {std::pair{L"Subtitle", loadMessageText(SUBTITLE)},
                            std::pair{L"Description1", formatMessageText(DESCRIPTION_1, {product})},
                            std::pair{L"Description2", loadMessageText(DESCRIPTION_2)}})
        DDX_DHtml_ElementInnerText(exchange, id, text);
    // The button rows' names, Shutdown and Close, are the ids that the event map and
    // OnLinkActivated test.
    DDX_ButtonTable(exchange, BUTTONS, static_cast<os::UINT>(std::size(BUTTONS)));
}

os::HRESULT CShutdownDetectedDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Shutdown") Shutdown();
    // The names are compared in turn; an unknown name does nothing.
    if (name == L"Close") RequestClose();
    return os::S_OK;
}

os::HRESULT CShutdownDetectedDlg::OnShutdownClick(os::IHTMLElement*) {
    Shutdown();
    return os::S_OK;
}

os::HRESULT CShutdownDetectedDlg::OnCloseClick(os::IHTMLElement*) {
    RequestClose();
    return os::S_OK;
}

void CShutdownDetectedDlg::Shutdown() {
    CTrayApp* app = alertApplication();
    // With no application, nothing is sent and the alert stays open.
    if (app == nullptr) return;
    // Stopping the protection is an administrator's decision, here as on the control centre.
    if (!app->IsPrivilegedUser()) {
        ShowMessageBox(loadMessageText(ADMINISTRATOR_NEEDED), os::MB_ICONEXCLAMATION, true);
        // The alert stays open after the refusal, so the person can still choose Close.
        return;
    }
    // If the send fails, the error box shows. It returns if the dialog was closed while the box
    // was open; otherwise it closes as on success.
    if (!app->SendAuthorisedShutdownCmd() && ShowMessageBox(loadMessageText(SHUTDOWN_NOT_SENT), os::MB_ICONERROR, true) == CLOSED_WHILE_BOX_OPEN)
        return;
    RequestClose();
}

const os::MessageMap* CShutdownDetectedDlg::GetMessageMap() const {
    return simpleAlertMessageMap(CDHtmlDialog::GetMessageMap());
}

const os::DHtmlEventMap* CShutdownDetectedDlg::GetDHtmlEventMap() const {
    // The map is built once, on the first call; each of the two buttons gets a click handler plus
    // the shared focus-in and focus-out handlers.
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CShutdownDetectedDlg::OnShutdownClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Shutdown"),
        os::dhtmlEvent<&CShutdownDetectedDlg::OnCloseClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Shutdown"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Shutdown"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
