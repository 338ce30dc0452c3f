#pragma once
// "No update available": the agent found no newer version.
#include "dialogs/CNoticeAlertDlg.h"

namespace tray {

class CUpdateUnavailableDlg : public CNoticeAlertDlg {
    DECLARE_DYNCREATE(CUpdateUnavailableDlg)

public:
    // As its run-time class makes it: the framework's application object, no parent.
    CUpdateUnavailableDlg();
    explicit CUpdateUnavailableDlg(CTrayApp& app);
    ~CUpdateUnavailableDlg() override;

    void FillPage(os::CDataExchange* exchange) override;
};

}  // namespace tray
