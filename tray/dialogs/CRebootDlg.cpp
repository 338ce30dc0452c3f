/*
 * The restart alert's page and actions. FillPage writes the subtitle, two description lines and
 * the two-button table. Clicks, link activation and focus events on the page all lead to the same
 * two private actions, RebootNow and RemindLater. Each action tells the agent through the
 * application when there is one, then asks the dialog to close; the destructor afterwards frees
 * the application's reboot slot.
 */
#include "dialogs/CRebootDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/AlertMessageMap.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "platform/PlatformInfo.h"

namespace tray {

namespace {

constexpr std::uint32_t SUBTITLE = 0x700F3;
constexpr std::uint32_t DESCRIPTION_1 = 0x700F4;
constexpr std::uint32_t DESCRIPTION_2 = 0x700F5;

// The row names match the ids that the event map and OnLinkActivated test, so renaming a button
// means changing all three places.
const ButtonTableRow BUTTONS[] = {
    {L"b_restart.png", L"b_restart_f2.png", L"RebootNow", 0, true, false, L"reboot_required_reboot_now"},
    {L"b_restart_later.png", L"b_restart_later_f2.png", L"RemindLater", 0, true, false, L"reboot_required_remind_later"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CRebootDlg)

CRebootDlg::CRebootDlg(os::CWnd* parent) : CHarbinalDlg(TEMPLATE_ID, PAGE_ID, parent, TITLE_MESSAGE, true, true) {}

CRebootDlg::~CRebootDlg() {
    // Without an application object there is no slot to free, so nothing is done.
    if (CTrayApp* app = alertApplication()) clearDialogSlot(app->rebootDialog, this);
}

void CRebootDlg::FillPage(os::CDataExchange* exchange) {
    for (const auto& [id, message] : {std::pair{L"Subtitle", SUBTITLE}, std::pair{L"Description1", DESCRIPTION_1},
                                      std::pair{L"Description2", DESCRIPTION_2}}) {
        std::wstring text = loadMessageText(message);
        DDX_DHtml_ElementInnerText(exchange, id, text);
    }
    DDX_ButtonTable(exchange, BUTTONS, static_cast<os::UINT>(std::size(BUTTONS)));
}

// Any name other than the two buttons' falls through to S_OK and nothing happens.
os::HRESULT CRebootDlg::OnLinkActivated(std::wstring name) {
    if (name == L"RebootNow") RebootNow();
    if (name == L"RemindLater") RemindLater();
    return os::S_OK;
}

os::HRESULT CRebootDlg::OnRebootNowClick(os::IHTMLElement*) {
    RebootNow();
    return os::S_OK;
}

os::HRESULT CRebootDlg::OnRemindLaterClick(os::IHTMLElement*) {
    RemindLater();
    return os::S_OK;
}

void CRebootDlg::RebootNow() {
    CTrayApp* app = alertApplication();
    // The agent finishes the removal as it restarts; when it cannot be told, the computer restarts
    // all the same, as the person asked.
    if (app == nullptr || !app->SendRebootCmd()) vq::rebootSystem();
    // The dialog closes in every case, after either the agent's command or the tray's own restart.
    RequestClose();
}

void CRebootDlg::RemindLater() {
    CTrayApp* app = alertApplication();
    if (app != nullptr) {
        // Update checks and offers wait while a removal is unfinished; the person has decided.
        app->removalInProgress = 0;
        // A failed send is only logged; the dialog still closes and the removal flag stays
        // cleared.
        if (!app->SendRebootLaterCmd()) writeTrayLog(L"RebootDlg: Failed to send UI_REBOOT_LATER_CLICKED command.");
    }
    RequestClose();
}

const os::MessageMap* CRebootDlg::GetMessageMap() const { return simpleAlertMessageMap(CDHtmlDialog::GetMessageMap()); }

const os::DHtmlEventMap* CRebootDlg::GetDHtmlEventMap() const {
    // These are static, so the entries and the map built over them are made once, on the first
    // call, and outlive every dialog that returns the map.
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CRebootDlg::OnRebootNowClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"RebootNow"),
        os::dhtmlEvent<&CRebootDlg::OnRemindLaterClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"RemindLater"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"RebootNow"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"RemindLater"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"RebootNow"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"RemindLater"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
