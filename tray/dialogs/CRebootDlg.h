#pragma once
// The restart alert: a removal needs the computer restarted. The person restarts now (the agent
// restarts the computer, or the tray itself when the agent cannot be told) or asks to be reminded
// later. The page has no Close button; Esc and Alt+F4 do nothing.
#include <cstdint>
#include <string>

#include "dialogs/CHarbinalDlg.h"

namespace tray {

class CRebootDlg : public CHarbinalDlg {
    DECLARE_DYNCREATE(CRebootDlg)

public:
    static constexpr os::UINT TEMPLATE_ID = 105;
    static constexpr os::UINT PAGE_ID = 133;
    static constexpr os::UINT TITLE_MESSAGE = 0x70130;

    explicit CRebootDlg(os::CWnd* parent = nullptr);
    // Empties the application's slot while it still points here.
    ~CRebootDlg() override;

    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override { return 360; }
    int GetDialogHeight() override { return 200; }
    os::HRESULT OnLinkActivated(std::wstring name) override;

    os::HRESULT OnRebootNowClick(os::IHTMLElement* element);
    os::HRESULT OnRemindLaterClick(os::IHTMLElement* element);

protected:
    const os::MessageMap* GetMessageMap() const override;
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;

private:
    void RebootNow();
    void RemindLater();
};

}  // namespace tray
