#pragma once
// The window framework's dialog: a window made from a dialog template of a resource library
// (os/WindowResources.h), either modeless (Create, then ShowWindow; it lives until it is closed) or
// modal (DoModal: a loop nested in the caller's that keeps dispatching every message of the thread
// -- timers, posted messages, other windows -- until EndDialog).
//
// As the dialog manager does: WM_INITDIALOG after the window is made calls OnInitDialog, whose
// default fills the dialog (UpdateData(FALSE), so DoDataExchange); Enter and Esc on the dialog
// become the commands IDOK and IDCANCEL (PreTranslateMessage), which OnOK and OnCancel handle; and
// WM_CLOSE's default processing posts IDCANCEL, so a modal dialog ends with IDCANCEL. A dialog that
// deletes itself on WM_CLOSE (default processing, then `delete this`) takes its window with it, and
// what was still on its way to it -- that IDCANCEL among it -- is dropped.
#include <cstdint>

#include "os/Resources.h"
#include "os/Wnd.h"

namespace os {

using INT_PTR = std::intptr_t;

// The commands of a dialog's OK and Cancel, and DoModal's results, are IDOK and IDCANCEL
// (Windows.h).

// The keys a dialog maps to its commands.
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;

// The library dialog templates (and, for HTML dialogs, pages) are loaded from; the program sets it
// at start-up. Null (the program itself, which holds no templates) until then.
HMODULE AfxGetResourceHandle();
void AfxSetResourceHandle(HMODULE library);

// One data exchange between a dialog and its contents: filling them (m_bSaveAndValidate FALSE) or
// reading them back (TRUE).
struct CDataExchange {
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

class CDialog : public CWnd {
public:
    // The dialog of template `templateId` with `parent` as its owner (null: none; a modal dialog
    // then takes the application's main window).
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Makes the modeless window from the template; it is shown when the template's style says
    // WS_VISIBLE, else by ShowWindow. FALSE with the last error when the template is missing or
    // unreadable (LoadDialogTemplate's codes) or the window is not made.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Makes the window, shows it, disables the owner and dispatches the thread's messages until
    // EndDialog or until the window is gone; then destroys the window, enables the owner and returns
    // EndDialog's result. -1 when the window cannot be made (the last error says why) or when WM_QUIT
    // comes first (it is posted again, so the loop around ends too).
    virtual INT_PTR DoModal();
    // Ends the dialog with `result`: a modal loop returns it; the window is hidden at once.
    void EndDialog(int result);

    // The owner given at construction or to Create; null for none.
    CWnd* GetDialogParent() const { return parent_; }

    // Exchanges the dialog's data through DoDataExchange; TRUE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual BOOL OnInitDialog();
    BOOL PreTranslateMessage(MSG* message) override;

protected:
    virtual void DoDataExchange(CDataExchange* exchange);
    // IDOK: reads the data back (UpdateData(TRUE)) and ends the dialog with IDOK.
    virtual void OnOK();
    // IDCANCEL: ends the dialog with IDCANCEL.
    virtual void OnCancel();

    const MessageMap* GetMessageMap() const override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    BOOL createFromTemplate(HWND owner);
    void runModalLoop(HWND window);

    UINT templateId_;
    CWnd* parent_;
    bool ended_ = false;
    int result_ = -1;
};

}  // namespace os
