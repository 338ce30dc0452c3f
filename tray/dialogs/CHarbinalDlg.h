#pragma once
// The base of every HTML dialog of the tray program: a modeless dialog that shows one page of the
// shared resource library and behaves like a dialog, not like a browser. It filters the page's keys
// and mouse (no refresh, no browser shortcuts, no drag selection, no context menu; Enter and Esc
// become the dialog's actions), tracks the focused button so that Enter activates it, closes only
// through RequestClose, sizes itself to its page and centres, carries the application's icons, and
// offers the links and the data-exchange and markup functions the pages share.
//
// Dialogs own themselves: the opener makes one with new and calls OpenWindow; the object is deleted
// with its window's last message, whether the window went by the dialog's own close (WM_CLOSE, the
// handler CHarbinalDlg::OnClose in its message map) or with its owner when the program ends.
// Everything runs on the user-interface thread: the reader thread asks for a close through a
// message to the hidden frame.
#include <cstdint>
#include <optional>
#include <string>

#include "UI/LanguagePickedFile.h"
#include "os/HtmlDialog.h"

namespace tray {

// One image button of a dialog's static button table.
struct ButtonTableRow {
    const wchar_t* image;           // the button's image in the skin library ("b_close.png")
    const wchar_t* hoverImage;      // shown under the mouse; empty: no hover effect
    const wchar_t* buttonId;        // the image's id, also the button's action name
    std::uint32_t tooltipMessageId; // the image's alternative text; 0: none
    bool hiddenLabel;               // the button id stands in a collapsed span before the image
    bool resetsRowSelection;        // a press on the image resets the page's selected table row
    const wchar_t* containerId;     // the element whose inner HTML receives the button
};

class CHarbinalDlg : public os::CDHtmlDialog {
public:
    // The icon resource of the application's windows.
    static constexpr std::uint32_t APP_ICON_ID = 150;
    // The brand messages of the pages' "brand_msg1" to "brand_msg10": BRAND_MESSAGE_BASE + n.
    static constexpr std::uint32_t BRAND_MESSAGE_BASE = 0x7013A;
    static constexpr int BRAND_MESSAGE_COUNT = 10;

    CHarbinalDlg(os::UINT dialogTemplateId, os::UINT htmlResourceId, os::CWnd* parent, os::UINT titleMsgId,
                 bool useAppIcons, bool sizeAndCenter);
    ~CHarbinalDlg() override;

    // Makes the modeless window from template `templateId` under `parent` and shows it. When the
    // window cannot be made the dialog is deleted (its destructor clears its slot), the tray log
    // says so, and false comes back: the caller must not touch the object again.
    bool OpenWindow(os::UINT templateId, os::CWnd* parent, int showCommand = os::SW_SHOW);

    // The one way any code closes a dialog: posts WM_CLOSE once (true); deletes the object at once
    // when it has no window. While the dialog's message box is open the close waits for the box
    // (false): the code that opened the box still runs on this object.
    virtual bool RequestClose();
    // What ShowMessageBox returns besides the box's button.
    static constexpr int MESSAGE_BOX_ALREADY_OPEN = -1;
    static constexpr int CLOSED_WHILE_BOX_OPEN = -2;
    // A modal box over the dialog with the application's title as caption: the button that answered
    // it; MESSAGE_BOX_ALREADY_OPEN, showing nothing, while another box of this dialog is open; and
    // with `closeIfRequested`, CLOSED_WHILE_BOX_OPEN when a close was asked for meanwhile (the close
    // has then been carried out: the caller must return without touching the dialog). Without
    // `closeIfRequested` such a close is dropped.
    int ShowMessageBox(const std::wstring& text, os::UINT type, bool closeIfRequested);
    // The window title from the title message; dialogs without a fixed title override it.
    virtual void UpdateTitle();
    // Writes the page's elements, and reads them back when the exchange saves.
    virtual void FillPage(os::CDataExchange* exchange) = 0;
    virtual int GetDialogWidth() = 0;
    virtual int GetDialogHeight() = 0;
    // Enter on a focused element of class `name` (a button's action name); S_OK.
    virtual os::HRESULT OnLinkActivated(std::wstring name);
    // Enter while nothing is remembered as focused; does nothing.
    virtual os::HRESULT OnDefaultAction();
    // Esc and Alt+F4; does nothing.
    virtual os::HRESULT OnCancelAction();
    // True makes the filter also swallow Shift with Left, Right, Home and End.
    virtual bool IsSelectionLocked();

    void SetContextMenuAllowed(bool allowed) { contextMenuAllowed = allowed; }

    os::BOOL OnInitDialog() override;
    // The key and mouse filter; TRUE swallows the message.
    os::BOOL PreTranslateMessage(os::MSG* message) override;

    // The handlers the dialogs' message maps bind: WM_ACTIVATE, and WM_CLOSE (default processing,
    // then the window is destroyed, which deletes the object).
    void OnActivate(os::UINT state, os::CWnd* other, os::BOOL minimized);
    void OnClose();

    // The event handlers the dialogs' event maps bind; each returns S_OK.
    os::HRESULT OnElementFocusIn(os::IHTMLElement* element);
    os::HRESULT OnElementFocusOut(os::IHTMLElement* element);
    os::HRESULT OnCustomLinkClick(os::IHTMLElement* element);
    os::HRESULT OnBrandLinkClick(os::IHTMLElement* element);
    os::HRESULT OnNavigationLinkClick(os::IHTMLElement* element);
    // Hands the attribute's web address to the hidden frame to open; anything but an absolute http
    // or https address is refused with a tray-log line.
    static os::HRESULT OpenLinkFromAttribute(os::IHTMLElement* element, const std::wstring& attribute);
    // Opens or shows the control centre, then switches it to the page the attribute names.
    static os::HRESULT NavigateFromAttribute(os::IHTMLElement* element, const std::wstring& attribute);
    bool UpdateTextInputFocus(os::IHTMLElement* element, bool value);

    // Data exchange by element id; the writing ones do nothing when the exchange saves.
    // The html as the element's inner HTML; an empty html only with allowEmpty.
    void DDX_ElementHtml(os::CDataExchange* exchange, const std::wstring& id, const std::wstring& html, bool allowEmpty);
    // The number in decimal as the element's inner text; a missing number leaves it empty and logs.
    void SafeInnerText(os::CDataExchange* exchange, const std::wstring& id, const os::DWORD* value);
    // Sets attribute `name` in the element's markup to `value` (always in double quotes); nothing
    // when the attribute, its "=" or its end is not found.
    void DDX_InnerHtmlAttribute(os::CDataExchange* exchange, const std::wstring& id, const std::wstring& name,
                                const std::wstring& value);
    // The brand messages into "brand_msg1" ... "brand_msg10" where the library has them.
    void DDX_BrandMessages(os::CDataExchange* exchange);
    // Every row's button into its container.
    void DDX_ButtonTable(os::CDataExchange* exchange, const ButtonTableRow* rows, os::UINT count);

    // Markup of an image button of the skin library.
    void BuildImageHtml(std::wstring& out, const std::wstring& image, const std::wstring& hoverImage,
                        const std::wstring& buttonId, const std::wstring& tooltip, bool hiddenLabel,
                        bool resetsRowSelection);
    void BuildImageHtmlWithTooltip(std::wstring& out, const std::wstring& image, const std::wstring& hoverImage,
                                   const std::wstring& buttonId, std::uint32_t tooltipMessageId, bool hiddenLabel,
                                   bool resetsRowSelection);
    // Images baseName.png and baseName_f2.png.
    void BuildImageButtonHtml(std::wstring& out, const std::wstring& baseName, const std::wstring& buttonId,
                              std::uint32_t tooltipMessageId, bool hiddenLabel, bool resetsRowSelection);
    // A select of the available labels; the number of options.
    int BuildSelectHtml(std::wstring& out, vq::LanguagePickedFile& labels, const std::wstring& name,
                        const std::wstring& selectedValue);
    // The first index at or after `start` of any of `characters`, or -1; with preferWhitespace the
    // first white space between start + 1 and that index instead, when there is one.
    static int FindFirstOf(const std::wstring& text, const std::wstring& characters, int start, bool preferWhitespace);

protected:
    void DoDataExchange(os::CDataExchange* exchange) override;
    // A window made by OpenWindow takes its object with it.
    void PostNcDestroy() override;

    bool leftButtonDown = false;
    bool shiftDown = false;
    bool ctrlDown = false;
    bool closing = false;
    // The window went by the dialog's own close, not with its owner.
    bool closedItself = false;
    bool messageBoxOpen = false;
    bool closePending = false;
    bool textInputFocused = false;
    os::UINT titleMsgId;
    std::wstring focusedClass;
    bool useAppIcons;
    bool sizeAndCenter;
    bool contextMenuAllowed = false;
    os::HICON smallIcon = nullptr;
    os::HICON largeIcon = nullptr;

private:
    // Set once OpenWindow made the window: a modal dialog's owner deletes it instead.
    bool ownedByWindow = false;
};

}  // namespace tray
