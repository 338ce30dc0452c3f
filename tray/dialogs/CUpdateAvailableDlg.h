#pragma once
// "Update available": the agent offers a newer version. Update starts the download (the progress
// dialog follows); Close declines the offer without telling the agent. Esc does nothing: the offer
// is answered only by a button.
#include <string>

#include "dialogs/CAppAlertDlg.h"

namespace tray {

class CUpdateAvailableDlg : public CAppAlertDlg {
    DECLARE_DYNCREATE(CUpdateAvailableDlg)

public:
    // As its run-time class makes it: the framework's application object, no parent.
    CUpdateAvailableDlg();
    explicit CUpdateAvailableDlg(CTrayApp& app);
    ~CUpdateAvailableDlg() override;

    // What the offered version brings, from the agent's offer; set before the window exists.
    std::wstring updateDetails;

    // Closes an open check dialog, opens the progress dialog under the hidden frame when there is
    // none, asks the agent to download (a refusal is told in a box; the progress dialog stays) and
    // closes.
    os::HRESULT OnUpdateClick(os::IHTMLElement* element);
    // Declines: the update state is cleared, nothing is sent; then the dialog closes.
    os::HRESULT OnCloseClick(os::IHTMLElement* element);

    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override;
    int GetDialogHeight() override;
    os::HRESULT OnLinkActivated(std::wstring name) override;

protected:
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;

private:
    void update();
    void decline();
};

}  // namespace tray
