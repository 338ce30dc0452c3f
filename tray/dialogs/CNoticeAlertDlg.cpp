/*
 * Implements the notice alerts, where every way out (a click on the Close element, Enter, Esc and
 * Alt+F4) goes through RequestClose, so a close during a message box waits for the box.
 */
#include "dialogs/CNoticeAlertDlg.h"

namespace tray {

int CNoticeAlertDlg::GetDialogWidth() { return 360; }

int CNoticeAlertDlg::GetDialogHeight() { return 200; }

os::HRESULT CNoticeAlertDlg::OnCloseClick(os::IHTMLElement*) {
    RequestClose();
    return os::S_OK;
}

os::HRESULT CNoticeAlertDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Close") RequestClose();
    return os::S_OK;
}

os::HRESULT CNoticeAlertDlg::OnDefaultAction() {
    RequestClose();
    return os::S_OK;
}

os::HRESULT CNoticeAlertDlg::OnCancelAction() {
    RequestClose();
    return os::S_OK;
}

const os::DHtmlEventMap* CNoticeAlertDlg::GetDHtmlEventMap() const {
    // Focus events are bound by the class Close, so Enter on the focused button reaches
    // OnLinkActivated with "Close".
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CNoticeAlertDlg::OnCloseClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
