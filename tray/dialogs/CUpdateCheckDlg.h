#pragma once
// "Checking for updates": shown while the agent looks for a newer version, with one button,
// Cancel. The options page of the control centre opens it (then it sets the update state and asks
// the agent); an offer, the answer that there is none, a failure or the frame's time-out closes it.
#include "dialogs/CAppAlertDlg.h"

namespace tray {

class CUpdateCheckDlg : public CAppAlertDlg {
    DECLARE_DYNCREATE(CUpdateCheckDlg)

public:
    // As its run-time class makes it: the framework's application object, no parent.
    CUpdateCheckDlg();
    // Asks any open update-available, update-unavailable and update-error dialog to close, in that
    // order: a new check makes their news stale. The opener stores the dialog in
    // `app.updateCheckDialog` and calls Open with the control centre's window.
    explicit CUpdateCheckDlg(CTrayApp& app);
    ~CUpdateCheckDlg() override;

    // Cancel, Esc and Alt+F4: the update is cancelled (logged and told to the agent), then the
    // dialog closes.
    os::HRESULT OnCancelClick(os::IHTMLElement* element);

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
