#pragma once
// The alert that the agent's shutdown was detected: it offers to shut the agent down with the
// tray's authorisation, or to close. Only a privileged user may shut the agent down; the
// authorisation is read from the protected setting when it is sent, never kept.
#include <string>

#include "dialogs/CHarbinalDlg.h"

namespace tray {

class CShutdownDetectedDlg : public CHarbinalDlg {
    DECLARE_DYNCREATE(CShutdownDetectedDlg)

public:
    static constexpr os::UINT TEMPLATE_ID = 114;
    static constexpr os::UINT PAGE_ID = 130;
    static constexpr os::UINT TITLE_MESSAGE = 0x70132;

    explicit CShutdownDetectedDlg(os::CWnd* parent = nullptr);
    // Empties the application's slot while it still points here.
    ~CShutdownDetectedDlg() override;

    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override { return 360; }
    int GetDialogHeight() override { return 200; }
    os::HRESULT OnLinkActivated(std::wstring name) override;

    os::HRESULT OnShutdownClick(os::IHTMLElement* element);
    os::HRESULT OnCloseClick(os::IHTMLElement* element);

protected:
    const os::MessageMap* GetMessageMap() const override;
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;

private:
    void Shutdown();
};

}  // namespace tray
