/*
 * Implements the base of the tray's HTML dialogs, which makes the embedded page behave like a
 * dialog, gives each dialog a self-deleting lifetime and provides helpers that write markup into
 * page elements. OpenWindow hands the object to its window, so OnClose's DestroyWindow leads to
 * PostNcDestroy, which deletes it. RequestClose and ShowMessageBox share the messageBoxOpen and
 * closePending flags, so a close asked for during a modal box waits until the box returns. Focus
 * events record the focused element's class and whether a text field has focus, and
 * PreTranslateMessage uses both for Enter and Backspace. The DDX_ helpers and the Build*Html
 * functions produce escaped markup that the subclasses' FillPage writes during data exchange.
 */
#include "dialogs/CHarbinalDlg.h"

#include <cwctype>
#include <string>

#include "dialogs/AlertApplication.h"
#include "control-center/ControlCenterNavigator.h"
#include "frame/FrameMessages.h"
#include "foundation/HtmlMarkup.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "foundation/WebAddress.h"
#include "app/WindowUtilities.h"
#include "os/Errors.h"

namespace tray {

namespace {

// Ctrl with these letters would make the browser find, open, print, save, select all ...
constexpr const wchar_t* BROWSER_SHORTCUT_LETTERS = L"FNOLPSWREIHDBA";

// The places the tray log names.
constexpr std::uint32_t WINDOW_NOT_CREATED_LOG_LINE = 220;
constexpr std::uint32_t SAFE_INNER_TEXT_LOG_LINE = 310;
constexpr std::uint32_t REFUSED_LINK_LOG_LINE = 420;

// True for the four keys that move a caret along a line; the filter checks them with Alt held and,
// where IsSelectionLocked, with Shift held.
bool isCaretKey(os::WPARAM key) {
    return key == os::VK_LEFT || key == os::VK_RIGHT || key == os::VK_HOME || key == os::VK_END;
}

// Matches the whole string without regard to case: every character of other must match and text
// must end exactly where other ends, so "Text" matches "text" but "texts" and "tex" do not.
bool equalsIgnoringCase(const std::wstring& text, const wchar_t* other) {
    std::size_t i = 0;
    for (; other[i] != L'\0'; ++i) {
        if (i >= text.size() || std::towlower(text[i]) != std::towlower(other[i])) return false;
    }
    return i == text.size();
}

// A text inside a script string in single quotes.
std::wstring scriptStringText(const std::wstring& text) {
    // Puts a backslash before each backslash and single quote, so O'Neil becomes O\'Neil and C:\a
    // becomes C:\\a, and the text cannot end the quoted script string early.
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'\'') out += L'\\';
        out += c;
    }
    return out;
}

// A text inside an attribute value in double quotes.
std::wstring attributeText(const std::wstring& text) {
    // Only the four characters that could end the attribute or open a tag are replaced; single
    // quotes pass through because the value sits in double quotes.
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'"': out += L"&quot;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void replaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // Scanning resumes after the inserted text, so a replacement that itself contains from is not
    // replaced again: replacing "a" with "aa" in "a" gives "aa" and stops.
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Pairs a page name with a pointer to the navigator member that switches tabs; it is called
// through ->* on the navigator found at click time.
struct PageLink {
    const wchar_t* name;
    os::HRESULT (ControlCenterNavigator::*tab)(os::IHTMLElement*);
};

// The page names of the navigation links and the control centre's tab each one clicks.
const PageLink PAGE_LINKS[] = {
    {L"status", &ControlCenterNavigator::OnTabStatusClick},
    {L"quarantined", &ControlCenterNavigator::OnTabQuarantinedClick},
    {L"allowed", &ControlCenterNavigator::OnTabAllowedClick},
    {L"monitored", &ControlCenterNavigator::OnTabMonitoredClick},
    {L"activity", &ControlCenterNavigator::OnTabActivityClick},
    {L"settings", &ControlCenterNavigator::OnTabOptionsClick},
};

}  // namespace

CHarbinalDlg::CHarbinalDlg(os::UINT dialogTemplateId, os::UINT htmlResourceId, os::CWnd* parent, os::UINT titleMsgId,
                           bool useAppIcons, bool sizeAndCenter)
    : CDHtmlDialog(dialogTemplateId, htmlResourceId, parent),
      titleMsgId(titleMsgId),
      useAppIcons(useAppIcons),
      sizeAndCenter(sizeAndCenter) {}

// Icons are released only when OnInitDialog could have loaded them, and destroyIconHandle's result
// is stored back into each handle.
CHarbinalDlg::~CHarbinalDlg() {
    if (useAppIcons) {
        smallIcon = destroyIconHandle(smallIcon);
        largeIcon = destroyIconHandle(largeIcon);
    }
}

bool CHarbinalDlg::OpenWindow(os::UINT templateId, os::CWnd* parent, int showCommand) {
    // On failure the object deletes itself at once, because there is no window whose PostNcDestroy
    // could do it later.
    if (!Create(templateId, parent)) {
        const os::DWORD error = os::GetLastError();
        writeTrayLog(L"The window of dialog template " + std::to_wstring(templateId) + L" could not be created (error " +
                         std::to_wstring(error) + L"); the dialog is dropped.",
                     WINDOW_NOT_CREATED_LOG_LINE);
        delete this;
        return false;
    }
    // From here on the window owns the object, and PostNcDestroy deletes it when the window goes.
    ownedByWindow = true;
    ShowWindow(showCommand);
    return true;
}

void CHarbinalDlg::PostNcDestroy() {
    // Without ownedByWindow the object is left for its creator to delete.
    if (ownedByWindow) delete this;
}

bool CHarbinalDlg::RequestClose() {
    // The request is only remembered in closePending; ShowMessageBox acts on it after MessageBoxW
    // returns.
    if (messageBoxOpen) {
        closePending = true;
        return false;
    }
    // A second request after the first does nothing but still reports success, so WM_CLOSE is
    // posted at most once per dialog.
    if (closing) return true;
    closing = true;
    // With a live window the close runs through WM_CLOSE and OnClose, so the object is deleted
    // later by PostNcDestroy rather than here.
    if (os::IsWindow(GetSafeHwnd())) {
        PostMessage(os::WM_CLOSE);
    } else {
        delete this;
    }
    return true;
}

int CHarbinalDlg::ShowMessageBox(const std::wstring& text, os::UINT type, bool closeIfRequested) {
    if (messageBoxOpen) return MESSAGE_BOX_ALREADY_OPEN;
    const CTrayApp* app = alertApplication();
    // Without an application object the box gets an empty caption.
    const std::wstring caption = app != nullptr ? app->GetAppTitle() : std::wstring();
    // The flag brackets the modal loop, during which this thread still dispatches messages,
    // including a close request that reaches RequestClose.
    messageBoxOpen = true;
    int result = os::MessageBoxW(GetSafeHwnd(), text.c_str(), caption.c_str(), type);
    messageBoxOpen = false;
    // Example: a close request arrives while the box is up, and RequestClose returns false and
    // sets closePending. With closeIfRequested the close is carried out here and the caller gets
    // -2 instead of the button; without it the flag is only cleared.
    if (closePending) {
        closePending = false;
        if (closeIfRequested) {
            RequestClose();
            result = CLOSED_WHILE_BOX_OPEN;
        }
    }
    return result;
}

void CHarbinalDlg::UpdateTitle() {
    // A zero title id keeps whatever title the window already has.
    if (titleMsgId != 0) SetWindowText(loadMessageText(titleMsgId).c_str());
}

// The default handlers do nothing; subclasses override the ones their page needs.
os::HRESULT CHarbinalDlg::OnLinkActivated(std::wstring) { return os::S_OK; }

os::HRESULT CHarbinalDlg::OnDefaultAction() { return 0; }

os::HRESULT CHarbinalDlg::OnCancelAction() { return 0; }

bool CHarbinalDlg::IsSelectionLocked() { return false; }

// Every data exchange, whether it writes the page or saves it, is routed to the subclass's
// FillPage.
void CHarbinalDlg::DoDataExchange(os::CDataExchange* exchange) { FillPage(exchange); }

os::BOOL CHarbinalDlg::OnInitDialog() {
    CDHtmlDialog::OnInitDialog();
    if (useAppIcons) {
        if (const CTrayApp* app = alertApplication()) {
            largeIcon = app->LoadLargeIcon(APP_ICON_ID);
            // Each icon is sent only when it loaded, and the handles are kept so the destructor
            // can release them.
            if (largeIcon != nullptr) SendMessage(os::WM_SETICON, os::ICON_BIG, reinterpret_cast<os::LPARAM>(largeIcon));
            smallIcon = app->LoadSmallIcon(APP_ICON_ID);
            if (smallIcon != nullptr) SendMessage(os::WM_SETICON, os::ICON_SMALL, reinterpret_cast<os::LPARAM>(smallIcon));
        }
    }
    // Calls the subclass's GetDialogWidth and GetDialogHeight, which must therefore return usable
    // values this early.
    if (sizeAndCenter) resizeWindowToClient(this, GetDialogWidth(), GetDialogHeight());
    // Keeps the page from accepting items dropped onto it.
    SetRegisterAsDropTarget(os::FALSE);
    UpdateTitle();
    return os::TRUE;
}

os::BOOL CHarbinalDlg::PreTranslateMessage(os::MSG* message) {
    const os::UINT kind = message->message;
    const os::WPARAM key = message->wParam;
    // Enter and Esc are the dialog's actions; F5 would reload the page.
    if (kind == os::WM_KEYDOWN) {
        // Returning TRUE swallows the message before the page sees it.
        if (key == os::VK_F5) return os::TRUE;
        if (key == os::VK_ESCAPE) {
            OnCancelAction();
            return os::TRUE;
        }
        if (key == os::VK_RETURN) {
            // Enter activates the remembered focused element by its class name: a focused button
            // of class "Close" calls OnLinkActivated("Close").
            if (!focusedClass.empty()) {
                OnLinkActivated(focusedClass);
            } else {
                OnDefaultAction();
            }
            return os::TRUE;
        }
    }
    if (kind == os::WM_RBUTTONDOWN || kind == os::WM_RBUTTONDBLCLK || kind == os::WM_CONTEXTMENU) {
        // Right clicks and the context-menu key reach the page only after
        // SetContextMenuAllowed(true).
        if (!contextMenuAllowed) return os::TRUE;
    }
    // A double-click would select a word.
    if (kind == os::WM_LBUTTONDBLCLK) return os::TRUE;
    // Shift and Ctrl state is tracked from the dialog's own key messages because the later mouse
    // and Ctrl-letter checks rely on it; OnActivate clears it.
    if (kind == os::WM_KEYDOWN || kind == os::WM_KEYUP) {
        const bool down = kind == os::WM_KEYDOWN;
        if (key == os::VK_SHIFT) shiftDown = down;
        if (key == os::VK_CONTROL) ctrlDown = down;
        // Backspace outside a text field would navigate back.
        if (key == os::VK_BACK && !textInputFocused) return os::TRUE;
    }
    if (kind == os::WM_LBUTTONDOWN || kind == os::WM_LBUTTONUP) {
        leftButtonDown = kind == os::WM_LBUTTONDOWN;
        // A click with Shift or Ctrl held is swallowed, both the press and the release, while
        // leftButtonDown still follows the button.
        if (shiftDown || ctrlDown) return os::TRUE;
    }
    // Moving with the button held would select text or drag.
    if (kind == os::WM_MOUSEMOVE && leftButtonDown) return os::TRUE;
    if (kind == os::WM_SYSKEYDOWN) {
        // Alt with a caret key never reaches the page.
        if (isCaretKey(key)) return os::TRUE;
        // Alt+F4 becomes the dialog's cancel action instead of the default close.
        if (key == os::VK_F4) {
            OnCancelAction();
            return os::TRUE;
        }
    }
    // The virtual-key code of a letter equals its uppercase character, so Ctrl+F arrives as 'F',
    // is found in the list and is swallowed, while Ctrl+C passes.
    if (kind == os::WM_KEYDOWN && ctrlDown && key >= L'A' && key <= L'Z' &&
        std::wstring(BROWSER_SHORTCUT_LETTERS).find(static_cast<wchar_t>(key)) != std::wstring::npos) {
        return os::TRUE;
    }
    // Shift with a caret key extends a selection, so it is swallowed only where the subclass locks
    // selection.
    if (kind == os::WM_KEYDOWN && shiftDown && isCaretKey(key) && IsSelectionLocked()) return os::TRUE;
    // Any message not swallowed gets the base dialog's own translation.
    return CDHtmlDialog::PreTranslateMessage(message);
}

void CHarbinalDlg::OnActivate(os::UINT state, os::CWnd* other, os::BOOL minimized) {
    CDHtmlDialog::OnActivate(state, other, minimized);
    // What was pressed while another window was active was released there.
    ctrlDown = false;
    shiftDown = false;
    leftButtonDown = false;
}

void CHarbinalDlg::OnClose() {
    // Set before the window goes, so a subclass's destructor can tell its own close from one that
    // came with its owner.
    closedItself = true;
    // The dialog manager answers WM_CLOSE with a posted Cancel, which goes with the window.
    CDHtmlDialog::OnClose();
    // Destroying the window leads to PostNcDestroy, which deletes this object when OpenWindow made
    // it, so no member may be touched after this call.
    DestroyWindow();
}

os::HRESULT CHarbinalDlg::OnElementFocusIn(os::IHTMLElement* element) {
    // A null element leaves the previous class and text-field state unchanged.
    if (element != nullptr) {
        focusedClass = element->className();
        UpdateTextInputFocus(element, true);
    }
    return os::S_OK;
}

os::HRESULT CHarbinalDlg::OnElementFocusOut(os::IHTMLElement* element) {
    // Cleared even for a null element, so Enter falls back to OnDefaultAction once focus has left.
    focusedClass.clear();
    UpdateTextInputFocus(element, false);
    return os::S_OK;
}

// Only an element whose type attribute is text or textarea, in any case, changes the flag; focus
// on a button leaves it as it was, and the current value is returned either way.
bool CHarbinalDlg::UpdateTextInputFocus(os::IHTMLElement* element, bool value) {
    if (element != nullptr) {
        const std::optional<std::wstring> type = element->getAttribute(L"type");
        if (type && (equalsIgnoringCase(*type, L"text") || equalsIgnoringCase(*type, L"textarea")))
            textInputFocused = value;
    }
    return textInputFocused;
}

os::HRESULT CHarbinalDlg::OnCustomLinkClick(os::IHTMLElement* element) {
    return OpenLinkFromAttribute(element, L"customHRef");
}

os::HRESULT CHarbinalDlg::OnBrandLinkClick(os::IHTMLElement* element) {
    return OpenLinkFromAttribute(element, L"brandHRef");
}

os::HRESULT CHarbinalDlg::OnNavigationLinkClick(os::IHTMLElement* element) {
    return NavigateFromAttribute(element, L"navigationHRef");
}

os::HRESULT CHarbinalDlg::OpenLinkFromAttribute(os::IHTMLElement* element, const std::wstring& attribute) {
    // A null element, a missing attribute and an empty address all end quietly with S_OK.
    if (element == nullptr) return os::S_OK;
    const std::optional<std::wstring> address = element->getAttribute(attribute);
    if (!address || address->empty()) return os::S_OK;
    // A page's link opens web pages only: a file or program address would start something.
    if (!isWebAddress(*address)) {
        writeTrayLog(L"A link that is not an http or https address was not opened.", REFUSED_LINK_LOG_LINE);
        return os::S_OK;
    }
    // The address is posted to the application rather than opened here, and it is dropped when
    // there is no application object.
    if (CTrayApp* app = alertApplication()) app->PostOpenUrl(*address);
    return os::S_OK;
}

os::HRESULT CHarbinalDlg::NavigateFromAttribute(os::IHTMLElement* element, const std::wstring& attribute) {
    CTrayApp* app = alertApplication();
    // The control centre is asked to open before anything else is checked, and SendMessage waits
    // for that, so a click shows it even when the element names no known page.
    if (app != nullptr && app->m_pMainWnd != nullptr && os::IsWindow(app->m_pMainWnd->GetSafeHwnd()))
        app->m_pMainWnd->SendMessage(WM_OPEN_CONTROL_CENTER);
    ControlCenterNavigator* navigator = controlCenterNavigator();
    if (navigator == nullptr || element == nullptr) return os::S_OK;
    const std::optional<std::wstring> page = element->getAttribute(attribute);
    if (!page || page->empty()) return os::S_OK;
    // The first entry whose name matches exactly is clicked; an unknown name, or the same name in
    // a different case, switches no tab.
    for (const PageLink& link : PAGE_LINKS) {
        if (*page == link.name) {
            (navigator->*link.tab)(element);
            break;
        }
    }
    return os::S_OK;
}

void CHarbinalDlg::DDX_ElementHtml(os::CDataExchange* exchange, const std::wstring& id, const std::wstring& html,
                                   bool allowEmpty) {
    // This only writes, so a saving exchange leaves the element alone.
    if (exchange->m_bSaveAndValidate) return;
    // An empty html keeps the page's own content unless allowEmpty asks to clear it.
    if (html.empty() && !allowEmpty) return;
    std::wstring markup = html;
    DDX_DHtml_ElementInnerHtml(exchange, id.c_str(), markup);
}

void CHarbinalDlg::SafeInnerText(os::CDataExchange* exchange, const std::wstring& id, const os::DWORD* value) {
    std::wstring text;
    // A missing value still writes an empty text into the element after the log line.
    if (value != nullptr) {
        text = std::to_wstring(*value);
    } else {
        writeTrayLog(L"SafeInnerText encountered a bad value.", SAFE_INNER_TEXT_LOG_LINE);
    }
    DDX_DHtml_ElementInnerText(exchange, id.c_str(), text);
}

void CHarbinalDlg::DDX_InnerHtmlAttribute(os::CDataExchange* exchange, const std::wstring& id,
                                          const std::wstring& name, const std::wstring& value) {
    if (exchange->m_bSaveAndValidate || name.empty()) return;
    std::wstring markup;
    // The current markup is read through a second exchange in saving mode, because the caller's
    // exchange writes.
    os::CDataExchange reading(exchange->m_pDlgWnd, os::TRUE);
    DDX_DHtml_ElementInnerHtml(&reading, id.c_str(), markup);
    if (markup.empty()) return;

    // The first occurrence of name anywhere in the markup is taken as the attribute.
    const std::size_t start = markup.find(name);
    if (start == std::wstring::npos) return;
    // Example: in <a href=x id=y>, href starts at 3 and its '=' is at 7.
    const std::size_t equals = markup.find(L'=', start + 1);
    if (equals == std::wstring::npos) return;
    std::size_t end = std::wstring::npos;  // one past the old attribute text
    // In the quoted case, for href="x" the closing quote is at equals + 3 and end is one past it,
    // so the old text is href="x" with its quotes.
    if (equals + 1 < markup.size() && markup[equals + 1] == L'"') {
        const std::size_t closingQuote = markup.find(L'"', equals + 2);
        // Without its closing quote the old text has no end: the markup stays as it is.
        if (closingQuote == std::wstring::npos) return;
        end = closingQuote + 1;
    } else {
        // An unquoted value ends at the first white space before '>', or else at '>': in <a href=x
        // id=y> the space at 9 gives the old text href=x, which becomes href="value".
        const int stop = FindFirstOf(markup, L">", static_cast<int>(equals + 1), true);
        if (stop < 0) return;
        end = static_cast<std::size_t>(stop);
    }
    const std::wstring oldText = markup.substr(start, end - start);
    if (oldText.empty()) return;
    std::wstring quotedValue = value;
    // Double quotes in the value become &quot;, so the value stays inside the quotes it is written
    // in.
    replaceAll(quotedValue, L"\"", L"&quot;");
    // Every occurrence of the old text in the markup is replaced, not just the one found.
    replaceAll(markup, oldText, name + L"=\"" + quotedValue + L"\"");
    // The changed markup is written back through the caller's exchange.
    DDX_DHtml_ElementInnerHtml(exchange, id.c_str(), markup);
}

int CHarbinalDlg::FindFirstOf(const std::wstring& text, const std::wstring& characters, int start,
                              bool preferWhitespace) {
    // A negative start counts as 0.
    if (start < 0) start = 0;
    const std::size_t found = text.find_first_of(characters, static_cast<std::size_t>(start));
    if (found == std::wstring::npos) return -1;
    if (preferWhitespace) {
        // The search for white space starts one past start and stops before the found index: in
        // "=x y>" from 0, '>' is at 4 and the space at 2 is returned.
        for (std::size_t i = static_cast<std::size_t>(start) + 1; i < found; ++i) {
            if (std::iswspace(text[i])) return static_cast<int>(i);
        }
    }
    return static_cast<int>(found);
}

void CHarbinalDlg::DDX_BrandMessages(os::CDataExchange* exchange) {
    if (exchange->m_bSaveAndValidate) return;
    // For n = 3 the message BRAND_MESSAGE_BASE + 3 goes into the element brand_msg3.
    for (int n = 1; n <= BRAND_MESSAGE_COUNT; ++n) {
        // A library without a brand message leaves the page's own text, not the formatter's error.
        bool found = false;
        const std::wstring text = loadMessageText(BRAND_MESSAGE_BASE + static_cast<std::uint32_t>(n), &found);
        // A message that was found but is empty is not written either, since allowEmpty is false.
        if (found) DDX_ElementHtml(exchange, L"brand_msg" + std::to_wstring(n), text, false);
    }
}

void CHarbinalDlg::DDX_ButtonTable(os::CDataExchange* exchange, const ButtonTableRow* rows, os::UINT count) {
    for (os::UINT i = 0; i < count; ++i) {
        const ButtonTableRow& row = rows[i];
        std::wstring markup;
        // The markup is built for every row even during a save, but it is written only when not
        // saving and not empty.
        BuildImageHtmlWithTooltip(markup, row.image, row.hoverImage, row.buttonId, row.tooltipMessageId,
                                  row.hiddenLabel, row.resetsRowSelection);
        if (!exchange->m_bSaveAndValidate && !markup.empty()) DDX_ElementHtml(exchange, row.containerId, markup, false);
    }
}

void CHarbinalDlg::BuildImageHtml(std::wstring& out, const std::wstring& image, const std::wstring& hoverImage,
                                  const std::wstring& buttonId, const std::wstring& tooltip, bool hiddenLabel,
                                  bool resetsRowSelection) {
    std::wstring skinPath;
    // Without an application object the skin path stays empty and is passed to makeResourceUrl
    // that way.
    if (const CTrayApp* app = alertApplication()) app->GetResourceDllPath(skinPath);
    // out is replaced, not appended to.
    out.clear();
    if (hiddenLabel) out += L"<span class=\"collapsed\">" + buttonId + L"</span>";
    // The main image's address is only attribute-escaped, since it is not inside a script string.
    out += L"<img src=\"" + attributeText(makeResourceUrl(image, skinPath, false)) + L"\"";
    out += L" id=\"" + buttonId + L"\"";
    if (resetsRowSelection) out += L" onMouseDown=\"MM_resetSelectRow()\"";
    // Script escaping runs before attribute escaping because the browser decodes the attribute
    // first and then parses the script: a folder named a"b'c becomes a&quot;b\'c.
    if (!hoverImage.empty()) {
        // The whole address is a script string inside an attribute: a quote or backslash anywhere in
        // the installation's folders must not end the string or the attribute.
        out += L" onMouseOver=\"MM_swapImage('" + buttonId + L"','','" +
               attributeText(scriptStringText(makeResourceUrl(hoverImage, skinPath, false))) +
               L"',1)\" onMouseOut=\"MM_swapImgRestore()\"";
    }
    if (!tooltip.empty()) out += L" alt=\"" + tooltip + L"\"";
    out += L" border=\"0\">";
}

void CHarbinalDlg::BuildImageHtmlWithTooltip(std::wstring& out, const std::wstring& image,
                                             const std::wstring& hoverImage, const std::wstring& buttonId,
                                             std::uint32_t tooltipMessageId, bool hiddenLabel,
                                             bool resetsRowSelection) {
    // A tooltip id of 0 leaves out the alt attribute; a message that loads as empty text has the
    // same effect.
    const std::wstring tooltip = tooltipMessageId != 0 ? loadMessageText(tooltipMessageId) : std::wstring();
    BuildImageHtml(out, image, hoverImage, buttonId, tooltip, hiddenLabel, resetsRowSelection);
}

void CHarbinalDlg::BuildImageButtonHtml(std::wstring& out, const std::wstring& baseName, const std::wstring& buttonId,
                                        std::uint32_t tooltipMessageId, bool hiddenLabel, bool resetsRowSelection) {
    // For baseName b_close the images are b_close.png and b_close_f2.png.
    BuildImageHtmlWithTooltip(out, baseName + L".png", baseName + L"_f2.png", buttonId, tooltipMessageId, hiddenLabel,
                              resetsRowSelection);
}

int CHarbinalDlg::BuildSelectHtml(std::wstring& out, vq::LanguagePickedFile& labels, const std::wstring& name,
                                  const std::wstring& selectedValue) {
    // out is replaced by a new single-line select with the given name.
    out = L"<select size=\"1\" name=\"" + name + L"\">";
    int count = 0;
    std::wstring code;
    std::wstring label;
    // Labels are taken while the label source returns 0, and the first non-zero result ends the
    // list; with no labels the select is empty and the count is 0.
    for (std::uint32_t result = labels.firstAvailableLabel(code, label); result == 0;
         result = labels.nextAvailableLabel(code, label)) {
        out += L"<option value=\"" + escapeHtmlAttribute(code) + L"\"";
        // Only an exact, case-sensitive match of the code marks an option as selected.
        if (code == selectedValue) out += L" selected";
        out += L">" + escapeHtml(label, false);
        ++count;
    }
    out += L"</select>";
    return count;
}

}  // namespace tray
