/*
 * The save-your-work prompt, which holds one detection while its removal waits. Continue can be
 * reached by the button, a link activation, Enter or Esc. It saves the check box through
 * UpdateData, sends the remove decision with the sample-submission choice, and closes. The
 * destructor then frees the detection slot and asks the application for the next detection.
 */
#include "dialogs/CSaveYourWorkDlg.h"

#include "dialogs/AlertApplication.h"
#include "dialogs/AlertMessageMap.h"
#include "dialogs/CMalwareDetectedDlg.h"
#include "dialogs/DialogSlot.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr os::UINT MSG_TITLE = 0x7012B;
constexpr std::uint32_t MSG_NOT_REMOVED = 0x7000E;
constexpr std::uint32_t MSG_DONT_SHOW = 0x700C4;
constexpr std::uint32_t MSG_SUBTITLE = 0x700F8;
constexpr std::uint32_t MSG_DESCRIPTION = 0x700F9;

const ButtonTableRow BUTTONS[] = {
    {L"b_continue.png", L"b_continue_f2.png", L"Continue", 0, true, false, L"save_your_work_continue"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CSaveYourWorkDlg)

CSaveYourWorkDlg::CSaveYourWorkDlg() : CSaveYourWorkDlg(nullptr, nullptr) {}

CSaveYourWorkDlg::CSaveYourWorkDlg(std::unique_ptr<DetectedThreat> detected, os::CWnd* parent)
    : CHarbinalDlg(TEMPLATE_ID, PAGE_ID, parent, MSG_TITLE, true, true), threat(std::move(detected)) {}

// The slot is emptied before the next detection is asked for, so that request is made with this
// prompt no longer in the slot.
CSaveYourWorkDlg::~CSaveYourWorkDlg() {
    if (CTrayApp* app = alertApplication()) {
        clearDialogSlot(app->detectionDialog, this);
        askForNextDetection(*app);
    }
}

void CSaveYourWorkDlg::FillPage(os::CDataExchange* exchange) {
    DDX_ElementHtml(exchange, L"dont_show_checkbox",
                    L"<span class=\"collapsed\">dont_show</span><input type=\"checkbox\" ID=\"dont_show\">" +
                        loadMessageText(MSG_DONT_SHOW),
                    false);
    if (exchange->m_bSaveAndValidate) {
        DDX_DHtml_CheckBox(exchange, L"dont_show", dontShow);
        CTrayApp* app = alertApplication();
        // The stored setting is the box inverted: a ticked box (1) gives show 0.
        const std::uint32_t show = dontShow == 0 ? 1 : 0;
        // The in-memory setting keeps the choice even when the watcher cannot store it.
        if (app != nullptr && app->uiSettings.ShowSaveYourDocuments.exchange(show) != show) {
            // exchange returns the old value, so the settings are written only when the value
            // changes. With the box ticked and the setting at 1 they are written; with the setting
            // at 0 they are not.
            std::wstring failure;
            if (!app->SaveSettings(app->uiSettings, failure)) ShowMessageBox(failure, os::MB_ICONERROR, true);
        }
    }
    std::wstring subtitle = loadMessageText(MSG_SUBTITLE);
    DDX_DHtml_ElementInnerText(exchange, L"Subtitle", subtitle);
    std::wstring description = loadMessageText(MSG_DESCRIPTION);
    DDX_DHtml_ElementInnerText(exchange, L"Description", description);
    DDX_ButtonTable(exchange, BUTTONS, static_cast<os::UINT>(std::size(BUTTONS)));
}

os::HRESULT CSaveYourWorkDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Continue") return OnContinue();
    return os::S_OK;
}

os::HRESULT CSaveYourWorkDlg::OnContinue(os::IHTMLElement*) {
    // One decision per detection: Enter and a click in quick succession send it once.
    if (closing) return os::S_OK;
    UpdateData(os::TRUE);
    CTrayApp* app = alertApplication();
    // With no detection (the run-time-class constructor), nothing is sent and the prompt only
    // closes.
    if (app != nullptr && threat) {
        // The sample is submitted when either automatic submission is on or the detection alert
        // handed over a 1. For example, AutoSubmissions 0 with submitSample 1 sends 1.
        const bool submit = app->uiSettings.AutoSubmissions != 0 || submitSample == 1;
        // If the send fails, the error box shows. If the dialog was closed while the box was open,
        // nothing more is done; otherwise the prompt closes as it would after a success.
        if (!app->SendProcessDetectedNodeCmd(threat->nodeId, DETECTION_ACTION_REMOVE, submit ? 1 : 0) &&
            ShowMessageBox(loadMessageText(MSG_NOT_REMOVED), os::MB_ICONERROR, true) == CLOSED_WHILE_BOX_OPEN)
            return os::S_OK;
    }
    RequestClose();
    return os::S_OK;
}

const os::DHtmlEventMap* CSaveYourWorkDlg::GetDHtmlEventMap() const {
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CSaveYourWorkDlg::OnContinue>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Continue"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Continue"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Continue"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

const os::MessageMap* CSaveYourWorkDlg::GetMessageMap() const {
    return simpleAlertMessageMap(CDHtmlDialog::GetMessageMap());
}

}  // namespace tray
