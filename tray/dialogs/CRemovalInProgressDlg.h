#pragma once
// The alert that a removal is running. It only informs, and offers a box to tick so that such
// alerts no longer open; every close (its button, Enter, Esc, Alt+F4, or the tray) saves the box
// first.
#include <string>

#include "dialogs/CHarbinalDlg.h"

namespace tray {

class CRemovalInProgressDlg : public CHarbinalDlg {
    DECLARE_DYNCREATE(CRemovalInProgressDlg)

public:
    static constexpr os::UINT TEMPLATE_ID = 109;
    static constexpr os::UINT PAGE_ID = 127;
    static constexpr os::UINT TITLE_MESSAGE = 0x7012C;

    explicit CRemovalInProgressDlg(os::CWnd* parent = nullptr);
    // Empties the application's slot while it still points here.
    ~CRemovalInProgressDlg() override;

    // Reads the page's box, then asks for the close.
    bool RequestClose() override;
    // A ticked box turns the alerts off in the user's settings (written only when that changes
    // them). An unticked box changes nothing: the options page may have turned them off meanwhile.
    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override { return 360; }
    int GetDialogHeight() override { return 200; }
    os::HRESULT OnLinkActivated(std::wstring name) override;
    os::HRESULT OnDefaultAction() override;
    os::HRESULT OnCancelAction() override;

    os::HRESULT OnCloseClick(os::IHTMLElement* element);

protected:
    const os::MessageMap* GetMessageMap() const override;
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;

private:
    int dontShow = 0;
};

}  // namespace tray
