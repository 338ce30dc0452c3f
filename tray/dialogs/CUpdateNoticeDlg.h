#pragma once
// The update alerts that only tell something and close: "no update available" and "update
// failed". Close, Enter and Esc (or Alt+F4) each close them.
#include "CAppAlertDlg.h"

namespace tray {

class CUpdateNoticeDlg : public CAppAlertDlg {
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
