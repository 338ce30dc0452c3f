#pragma once
// "No update available": the agent found no newer version.
#include "CUpdateNoticeDlg.h"

namespace tray {

class CUpdateUnavailableDlg : public CUpdateNoticeDlg {
public:
    explicit CUpdateUnavailableDlg(CTrayApp& app);
    ~CUpdateUnavailableDlg() override;

    void FillPage(os::CDataExchange* exchange) override;
};

}  // namespace tray
