#pragma once
// The alert that the program file of an allowed item has changed: the user answers whether the
// item stays allowed (Continue) or is taken off the allowed list (Remove), and the answer goes to
// the agent as a trustee command. Each changed item gets an alert of its own, so there is no slot;
// the alert owns its record and deletes itself when it closes. Esc, Alt+F4 and Enter without a
// focused button leave it open: the user has to answer.
#include <cstdint>
#include <memory>

#include "dialogs/CHarbinalDlg.h"
#include "queues/TrustedChangedInfo.h"

namespace tray {

class CTrustedChangedDlg : public CHarbinalDlg {
    DECLARE_DYNCREATE(CTrustedChangedDlg)

public:
    static constexpr os::UINT TEMPLATE_ID = 118;
    static constexpr os::UINT PAGE_ID = 164;
    static constexpr os::UINT TITLE_MESSAGE = 0x70136;
    // The trustee actions of the two answers.
    static constexpr std::uint8_t ACTION_CONTINUE = 12;
    static constexpr std::uint8_t ACTION_REMOVE = 8;

    // As its run-time class makes it: without a change and without a parent.
    CTrustedChangedDlg();
    CTrustedChangedDlg(std::unique_ptr<TrustedChangedInfo> changeInfo, os::CWnd* parent);

    // The change asked about; null for an alert made without one (through its run-time class).
    const TrustedChangedInfo* GetChangeInfo() const { return changeInfo.get(); }

    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override { return 360; }
    int GetDialogHeight() override { return 200; }
    // Enter on a focused button: "Continue" and "Remove" answer, anything else does nothing.
    os::HRESULT OnLinkActivated(std::wstring name) override;

    os::HRESULT OnContinueClick(os::IHTMLElement* element);
    os::HRESULT OnRemoveClick(os::IHTMLElement* element);

protected:
    const os::MessageMap* GetMessageMap() const override;
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;

private:
    // Sends the answer, tells the user when it could not be sent, and closes either way. Only the
    // first answer counts: another click or Enter before the window has gone sends nothing.
    void Answer(std::uint8_t action);

    std::unique_ptr<TrustedChangedInfo> changeInfo;
    bool answered = false;
};

}  // namespace tray
