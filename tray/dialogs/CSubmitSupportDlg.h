#pragma once
// The support form: the user's e-mail address and a description of the problem, sent to the agent
// with the product's log folder, which it collects for support. It is the tray program's one modal
// HTML dialog and never deletes itself: the hidden frame owns it, runs its modal loop, and runs it
// again on the same object while it ended only to show itself once more (a rejected address, a send
// that failed), so that the texts the user typed are still there.
#include <string>

#include "dialogs/CHarbinalDlg.h"

namespace tray {

class CSubmitSupportDlg : public CHarbinalDlg {
    DECLARE_DYNCREATE(CSubmitSupportDlg)

public:
    static constexpr os::UINT TEMPLATE_ID = 119;
    static constexpr os::UINT PAGE_ID = 135;
    static constexpr os::UINT TITLE_MESSAGE = 0x70151;

    explicit CSubmitSupportDlg(os::CWnd* parent = nullptr);

    // At least one character before the first "@", at least one between it and the last ".", and at
    // least one after that "."; the last "." stands after the "@".
    static bool IsValidEmailAddress(const std::wstring& text);

    // The form ended only to show itself again: the frame runs it once more.
    bool ReopenRequested() const { return reopenForm; }
    const std::wstring& UserName() const { return userName; }
    const std::wstring& Description() const { return description; }

    // Asks the running form to end (its loop returns IDCANCEL); between two runs there is nothing to
    // end, and the frame, which owns the object, deletes it.
    bool RequestClose() override;

    os::BOOL OnInitDialog() override;
    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override { return 420; }
    int GetDialogHeight() override { return 230; }
    // Enter on a focused element: "Enter" submits, "Close" ends the form, anything else does nothing.
    os::HRESULT OnLinkActivated(std::wstring name) override;
    // Enter with no button focused (also inside a text field) submits.
    os::HRESULT OnDefaultAction() override;
    // Esc and Alt+F4 end the form.
    os::HRESULT OnCancelAction() override;
    bool IsSelectionLocked() override { return true; }

    os::HRESULT OnSubmit(os::IHTMLElement* element);
    os::HRESULT OnCloseClick(os::IHTMLElement* element);

protected:
    const os::MessageMap* GetMessageMap() const override;
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;
    // The browser's own menu only over a text field, where it cuts, copies and pastes.
    os::HRESULT ShowContextMenu(os::DWORD kind, os::IHTMLElement* target) override;

private:
    void Submit();
    // Ends this run so that the frame shows the form again with the typed texts.
    void EndToReopen();

    bool reopenForm = false;
    std::wstring userName;
    std::wstring description;
};

}  // namespace tray
