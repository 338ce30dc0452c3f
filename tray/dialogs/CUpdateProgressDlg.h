#pragma once
// "Updating": the agent downloads the update. Cancel (and Esc, Alt+F4) stops it; Close only hides
// the dialog while the download goes on, so the downloaded installer, a failure or the frame's
// time-out still follow.
#include "dialogs/CAppAlertDlg.h"

namespace tray {

class CUpdateProgressDlg : public CAppAlertDlg {
    DECLARE_DYNCREATE(CUpdateProgressDlg)

public:
    // As its run-time class makes it: the framework's application object, no parent.
    CUpdateProgressDlg();
    explicit CUpdateProgressDlg(CTrayApp& app);
    ~CUpdateProgressDlg() override;

    // Cancels the update (logged and told to the agent); only when the agent was told, a box says
    // so. Then the dialog closes.
    os::HRESULT OnCancelClick(os::IHTMLElement* element);
    os::HRESULT OnCloseClick(os::IHTMLElement* element);

    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override;
    int GetDialogHeight() override;
    os::HRESULT OnLinkActivated(std::wstring name) override;
    os::HRESULT OnCancelAction() override;

protected:
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;

private:
    void cancel();
};

}  // namespace tray
