// The program the desktop's browser tests start inside a machine: a frame window with an icon in
// the notification area, and an HTML dialog, from the resource library the test made
// ("C:\Program Files\Kwz\PeerPages.dll": icon 1, menu 1, dialog template 107, page 130 with the
// check box "agree" and the button "apply"). A click on the icon prints "icon click"; a right click
// opens the menu and prints "menu <chosen item>"; item 201 asks in a message box and prints
// "answer <button>". A second frame stays hidden, as a program's message-only frame does. It prints
// "ready <frame> <dialog> <hidden frame>" once the dialog is shown, "apply agree=<0|1>" when the button's click
// reaches the dialog's handler (what the handler reads from the page), and "closed <window>" when
// a window is closed. It ends when the dialog, its main window, is closed.
#include <cinttypes>
#include <cstdio>
#include <cwchar>

#include "os/HtmlDialog.h"
#include "os/Resources.h"
#include "os/Shell.h"
#include "os/WindowResources.h"
#include "os/WinApp.h"
#include "os/Windows.h"

namespace {

constexpr os::UINT PEER_TEMPLATE = 107;
constexpr os::UINT PEER_PAGE = 130;
constexpr os::UINT WM_SHOW_PEER = os::WM_USER + 1;
constexpr os::UINT WM_PEER_ICON = os::WM_USER + 2;
constexpr os::UINT PEER_ICON = 1;
constexpr os::UINT PEER_MENU = 1;
constexpr os::UINT ASK_ITEM = 201;
constexpr const wchar_t* PEER_LIBRARY = L"C:\\Program Files\\Kwz\\PeerPages.dll";

void print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string windowText(os::HWND window) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)));
    return text;
}

void windowClosed(os::HWND window) { print("closed " + windowText(window)); }

os::HMENU peerMenu = nullptr;

void openMenu(os::HWND window) {
    os::SetForegroundWindow(window);
    os::POINT cursor{};
    os::GetCursorPos(&cursor);
    const os::BOOL chosen = os::TrackPopupMenu(os::GetSubMenu(peerMenu, 0), os::TPM_RETURNCMD | os::TPM_RIGHTBUTTON,
                                               cursor.x, cursor.y, 0, window, nullptr);
    print("menu " + std::to_string(chosen));
    if (chosen == static_cast<os::BOOL>(ASK_ITEM)) {
        const int answer = os::MessageBoxW(window, L"Apply the settings now?", L"Peer", os::MB_YESNO | os::MB_ICONQUESTION);
        print("answer " + std::to_string(answer));
    }
}

os::LRESULT frameProcedure(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    if (message == WM_PEER_ICON && wParam == PEER_ICON) {
        if (lParam == os::WM_LBUTTONUP) print("icon click");
        if (lParam == os::WM_RBUTTONUP) openMenu(window);
        return 0;
    }
    if (message == os::WM_DESTROY) {
        windowClosed(window);
        return 0;
    }
    return os::DefWindowProcW(window, message, wParam, lParam);
}

class PeerDialog : public os::CDHtmlDialog {
public:
    PeerDialog() : CDHtmlDialog(PEER_TEMPLATE, PEER_PAGE) {}
    os::HWND frame = nullptr;
    os::HWND hidden = nullptr;

protected:
    void DoDataExchange(os::CDataExchange* exchange) override { DDX_DHtml_CheckBox(exchange, L"agree", agree_); }

    const os::DHtmlEventMap* GetDHtmlEventMap() const override {
        static const os::DHtmlEventMapEntry entries[] = {
            os::dhtmlEvent<&PeerDialog::OnApply>(os::DISPID_HTMLELEMENTEVENTS_ONCLICK, L"apply"),
        };
        static const os::DHtmlEventMap map(entries);
        return &map;
    }

    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {
            os::onMessage<&PeerDialog::OnShowPeer>(WM_SHOW_PEER),
            os::onClose<&PeerDialog::OnClose>(),
        };
        static const os::MessageMap map(CDHtmlDialog::GetMessageMap(), entries);
        return &map;
    }

private:
    os::HRESULT OnApply(os::IHTMLElement*) {
        UpdateData(os::TRUE);
        print("apply agree=" + std::to_string(agree_));
        GetElement(L"status").setInnerText(agree_ != 0 ? L"Applied: agreed." : L"Applied: not agreed.");
        return os::S_OK;
    }
    os::LRESULT OnShowPeer(os::WPARAM, os::LPARAM) {
        ShowWindow(os::SW_SHOW);
        print("ready " + windowText(frame) + " " + windowText(GetSafeHwnd()) + " " + windowText(hidden));
        return 0;
    }
    void OnClose() {
        const os::HWND window = GetSafeHwnd();
        CDHtmlDialog::OnClose();
        windowClosed(window);
    }

    int agree_ = 0;
};

}  // namespace

int main() {
    os::CWinApp application;
    os::HMODULE library = os::LoadLibraryW(PEER_LIBRARY);
    if (library == nullptr) return 3;
    os::AfxSetResourceHandle(library);

    os::WNDCLASSW frameClass{};
    frameClass.lpfnWndProc = frameProcedure;
    frameClass.lpszClassName = L"KwzPeerFrame";
    if (os::RegisterClassW(&frameClass) == 0) return 4;
    PeerDialog dialog;
    dialog.frame = os::CreateWindowExW(0, L"KwzPeerFrame", L"Peer frame", os::WS_OVERLAPPEDWINDOW | os::WS_VISIBLE, 420,
                                       60, 360, 240, nullptr, nullptr, nullptr, nullptr);
    dialog.hidden = os::CreateWindowExW(0, L"KwzPeerFrame", L"Peer hidden frame", os::WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                        nullptr, nullptr, nullptr, nullptr);
    if (dialog.frame == nullptr || dialog.hidden == nullptr) return 5;
    peerMenu = os::LoadMenuW(library, os::MAKEINTRESOURCEW(PEER_MENU));
    os::NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = dialog.frame;
    icon.uID = PEER_ICON;
    icon.uFlags = os::NIF_MESSAGE | os::NIF_ICON | os::NIF_TIP;
    icon.uCallbackMessage = WM_PEER_ICON;
    icon.hIcon = reinterpret_cast<os::HICON>(
        os::LoadImageW(library, os::MAKEINTRESOURCEW(PEER_ICON), os::IMAGE_ICON, 32, 32, os::LR_DEFAULTCOLOR));
    std::wcscpy(icon.szTip, L"Peer: protected");
    if (peerMenu == nullptr || icon.hIcon == nullptr || !os::Shell_NotifyIconW(os::NIM_ADD, &icon)) return 7;
    if (!dialog.Create(PEER_TEMPLATE)) return 6;
    application.m_pMainWnd = &dialog;
    // Shown once its page is loaded, which the loop does first.
    os::PostMessageW(dialog.GetSafeHwnd(), WM_SHOW_PEER, 0, 0);
    return application.Run();
}
