/*
 * Loads a dialog template, makes a framework window whose client area has the template's size,
 * sends it WM_INITDIALOG and only then shows it. DoModal disables the owner, pumps messages
 * through the framework's pump until EndDialog sets ended_ or the window is gone, then destroys
 * the window and re-enables the owner. EndDialog only records the result and hides the window; the
 * loop sees ended_ as soon as the handler that called it returns. Enter, Escape and WM_CLOSE all
 * become IDOK or IDCANCEL commands, which the message map routes to OnOK and OnCancel.
 */
#include "os/Dialog.h"

#include "framework/MessagePump.h"
#include "os/Errors.h"
#include "os/WinApp.h"
#include "os/WindowResources.h"

namespace os {

namespace {

// True when `window` is the dialog or lies anywhere below it in the parent chain, so keys typed
// into a child control count as the dialog's.
bool isWithin(HWND window, HWND dialog) {
    for (; window != nullptr; window = GetParent(window)) {
        if (window == dialog) return true;
    }
    return false;
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    templateId_ = templateId;
    parent_ = parent;
    return createFromTemplate(parent != nullptr ? parent->m_hWnd : nullptr);
}

// ended_ and result_ are reset so that a reused object starts fresh; result_ stays -1 when
// creation fails.
BOOL CDialog::createFromTemplate(HWND owner) {
    ended_ = false;
    result_ = -1;
    DialogTemplate dialogTemplate;
    if (!LoadDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCEW(static_cast<WORD>(templateId_)),
                            dialogTemplate)) {
        return FALSE;
    }
    // A template gives the client area; the window is that with its frame and caption.
    RECT frame{0, 0, dialogTemplate.pixelWidth, dialogTemplate.pixelHeight};
    // The rectangle grows outward from the origin, so left and top may go negative; the size is
    // taken below as right minus left and bottom minus top.
    AdjustWindowRect(&frame, dialogTemplate.style, FALSE);
    // Shown only once it is filled, as the dialog manager shows a WS_VISIBLE dialog after
    // WM_INITDIALOG.
    if (!CreateEx(dialogTemplate.exStyle, nullptr, dialogTemplate.caption.c_str(), dialogTemplate.style & ~WS_VISIBLE,
                  dialogTemplate.pixelX, dialogTemplate.pixelY, frame.right - frame.left, frame.bottom - frame.top,
                  owner, nullptr)) {
        return FALSE;
    }
    // The message map routes this to HandleInitDialog, then OnInitDialog, which loads the controls
    // with UpdateData(FALSE).
    SendMessage(WM_INITDIALOG);
    // m_hWnd is checked again because an init handler may have destroyed the window.
    if (m_hWnd != nullptr && (dialogTemplate.style & WS_VISIBLE) != 0) ShowWindow(SW_SHOWNORMAL);
    return m_hWnd != nullptr;
}

INT_PTR CDialog::DoModal() {
    // A dialog whose window already exists, for example one made by Create, cannot also run
    // modally.
    if (m_hWnd != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    CWinApp* const application = AfxGetApp();
    // With no parent given, the application's main window is the owner.
    HWND owner = parent_ != nullptr ? parent_->m_hWnd : nullptr;
    if (owner == nullptr && application != nullptr && application->m_pMainWnd != nullptr) {
        owner = application->m_pMainWnd->m_hWnd;
    }
    // The owner takes no input while the dialog is open; its messages are still dispatched.
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    if (createFromTemplate(owner)) {
        const HWND window = m_hWnd;
        // A dialog ended inside OnInitDialog is never shown, but the loop still runs once to see
        // ended_.
        if (!ended_) ShowWindow(SW_SHOWNORMAL);
        runModalLoop(window);
        // The window is destroyed here unless a handler already did so.
        if (IsWindow(window)) DestroyWindow();
    }
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    // Stays -1 when creation failed or the loop ended without EndDialog.
    return result_;
}

void CDialog::runModalLoop(HWND window) {
    MSG message{};
    while (!ended_ && IsWindow(window)) {
        const BOOL received = GetMessageW(&message, nullptr, 0, 0);
        if (received == 0) {
            // The program is ending: the loops around this one see the quit too.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        // A GetMessageW error ends the modal loop without ending the program.
        if (received < 0) return;
        framework::pumpMessage(message);
    }
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* message) {
    // Only key-down messages of the dialog or its children are looked at. Returning TRUE keeps a
    // message from being translated and dispatched.
    if (message->message != WM_KEYDOWN || !isWithin(message->hwnd, m_hWnd)) return FALSE;
    if (message->wParam == VK_RETURN) {
        SendMessage(WM_COMMAND, IDOK);
        return TRUE;
    }
    if (message->wParam == VK_ESCAPE) {
        SendMessage(WM_COMMAND, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    // The dialog ends only when the data exchange succeeds.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

const MessageMap* CDialog::GetMessageMap() const {
    static const MessageMapEntry entries[] = {
        onMessage<&CDialog::HandleInitDialog>(WM_INITDIALOG),
        onCommand<&CDialog::OnOK>(IDOK),
        onCommand<&CDialog::OnCancel>(IDCANCEL),
    };
    // The map is chained to CWnd's, so messages not listed here are looked up there next.
    static const MessageMap map(CWnd::GetMessageMap(), entries);
    return &map;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The dialog manager answers WM_CLOSE with the Cancel command, posted.
    if (message == WM_CLOSE) {
        // Posted rather than handled in place, so the Cancel command runs after the current
        // message has finished.
        PostMessage(WM_COMMAND, IDCANCEL);
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

}  // namespace os
