#pragma once
// "No update available": the agent found no newer version.
#include "dialogs/CNoticeAlertDlg.h"

namespace tray {

class CUpdateUnavailableDlg : public CNoticeAlertDlg {
public:
    explicit CUpdateUnavailableDlg(CTrayApp& app);
    ~CUpdateUnavailableDlg() override;

    void FillPage(os::CDataExchange* exchange) override;
};

}  // namespace tray
