#pragma once
// "Restoration finished": a quarantined item is back where it was found. Shows the item's name and
// folder and the restoration details rendered from the agent's document; one button, Close, and the
// page's custom link. The dialog keeps copies of the texts: the item is deleted once it opens.
#include <string>

#include "dialogs/CNoticeAlertDlg.h"

namespace tray {

class CRestorationFinishedDlg : public CNoticeAlertDlg {
    DECLARE_DYNCREATE(CRestorationFinishedDlg)

public:
    // As its run-time class makes it: the framework's application object, no parent.
    CRestorationFinishedDlg();
    explicit CRestorationFinishedDlg(CTrayApp& app);

    // Set by the opener before the window exists.
    std::wstring fileName;
    std::wstring folderPath;
    std::wstring restorationXml;
    // Built from restorationXml when the window initialises.
    std::wstring detailsHtml;

    os::BOOL OnInitDialog() override;
    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override;
    int GetDialogHeight() override;

protected:
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;
};

}  // namespace tray
