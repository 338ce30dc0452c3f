#pragma once
// The alerts that only tell something and close: "restoration finished", "no update available" and
// "update failed". Close, Enter and Esc (or Alt+F4) each close them; 360 by 200 unless the alert
// says otherwise.
#include "dialogs/CAppAlertDlg.h"

namespace tray {

class CNoticeAlertDlg : public CAppAlertDlg {
public:
    using CAppAlertDlg::CAppAlertDlg;

    os::HRESULT OnCloseClick(os::IHTMLElement* element);

    int GetDialogWidth() override;
    int GetDialogHeight() override;
    os::HRESULT OnLinkActivated(std::wstring name) override;
    os::HRESULT OnDefaultAction() override;
    os::HRESULT OnCancelAction() override;

protected:
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;
};

}  // namespace tray
