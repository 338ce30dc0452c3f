#pragma once
// "Update failed": the check or the download failed or took too long; the sentence says which.
#include <string>

#include "dialogs/CNoticeAlertDlg.h"

namespace tray {

class CUpdateErrorDlg : public CNoticeAlertDlg {
    DECLARE_DYNCREATE(CUpdateErrorDlg)

public:
    // As its run-time class makes it: the framework's application object, no parent.
    CUpdateErrorDlg();
    explicit CUpdateErrorDlg(CTrayApp& app);
    ~CUpdateErrorDlg() override;

    // The sentence shown; set before the window exists.
    std::wstring errorDescription;

    void FillPage(os::CDataExchange* exchange) override;
};

}  // namespace tray
