/*
 * Base for the update dialogs that only inform the user. A click on Close, Enter on Close, Enter
 * with nothing focused, and Esc each call RequestClose, and no state is kept.
 */
#include "CUpdateNoticeDlg.h"

namespace tray {

int CUpdateNoticeDlg::GetDialogWidth() { return 360; }

int CUpdateNoticeDlg::GetDialogHeight() { return 200; }

os::HRESULT CUpdateNoticeDlg::OnCloseClick(os::IHTMLElement*) {
    RequestClose();
    return os::S_OK;
}

// Names other than "Close" are ignored.
os::HRESULT CUpdateNoticeDlg::OnLinkActivated(std::wstring name) {
    if (name == L"Close") RequestClose();
    return os::S_OK;
}

os::HRESULT CUpdateNoticeDlg::OnDefaultAction() {
    RequestClose();
    return os::S_OK;
}

os::HRESULT CUpdateNoticeDlg::OnCancelAction() {
    RequestClose();
    return os::S_OK;
}

const os::DHtmlEventMap* CUpdateNoticeDlg::GetDHtmlEventMap() const {
    // Only an element named "Close" gets click and focus handling, so a page built on this base
    // needs one to be closed by mouse.
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&CUpdateNoticeDlg::OnCloseClick>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusIn>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, L"Close"),
        os::dhtmlEventClass<&CHarbinalDlg::OnElementFocusOut>(os::DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, L"Close"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

}  // namespace tray
