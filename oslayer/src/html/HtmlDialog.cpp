/*
 * Shows an HTML page, read from a resource library, in a dialog whose page the current desktop
 * draws from the markup sent to it. Navigate reads the page and posts WM_HTMLDIALOG_LOAD.
 * completeLoad then builds the HtmlDocument, binds the event map and runs the data exchange, and
 * sendDocument sends the whole page once the window is visible. Later changes become patches: the
 * first one posts WM_HTMLDIALOG_FLUSH, and sendPatches sends them together. Input arrives between
 * WM_HTMLDIALOG_INPUT and WM_HTMLDIALOG_INPUT_END; WindowProc counts the input's messages that
 * pass, and endInput fires the events only when all of them did. The alive_ flag and the loads_
 * count stop each step once a handler has destroyed the dialog or loaded another page.
 */
#include "os/HtmlDialog.h"

#include <atomic>
#include <cstdint>

#include "base/HtmlDialogEntry.h"
#include "html/DialogInputs.h"
#include "html/HtmlDocumentState.h"
#include "html/HtmlSerializer.h"
#include "html/ResourceUrls.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Text.h"

namespace os {

namespace {

// Read on each send, so every dialog uses whichever desktop is current, and none is sent anything
// while it is null.
std::atomic<detail::HtmlDialogDesktop*> currentDesktop{nullptr};

// A library named relative to the current directory is found there, as LoadLibrary finds it; the
// desktop serves libraries by their full paths only.
std::string fullLibraryPath(const std::string& library) {
    const std::wstring given = utf8ToWide(library);
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    // When the call fails or the full path would not fit in MAX_PATH, the name is used as given.
    if (length == 0 || length >= MAX_PATH) return library;
    return wideToUtf8(std::wstring(full, length));
}

// sendDocument indexes this array by the kind value itself, so each name's position must equal its
// constant's value.
const char* const CONTEXT_MENU_KINDS[] = {"default", "image", "control", "table", "textselect", "anchor", "unknown"};

// The handle's bits as an integer; deliverHtmlDialogInput turns input.window back into the handle
// the same way.
std::uint64_t windowNumber(HWND window) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)); }

// The Windows path of a loaded resource library, UTF-8.
std::string libraryPath(HMODULE library) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(library, path, MAX_PATH);
    // Empty when the call fails or the path was cut at MAX_PATH; LoadFromResource treats empty as
    // a missing resource.
    return length == 0 || length >= MAX_PATH ? std::string() : wideToUtf8(path);
}

// A resource name as a URL path segment.
std::string encodedName(const std::string& name) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and ".-_" stay as they are, and every other byte of the UTF-8 name is
        // percent-encoded: "my page.htm" becomes "my%20page.htm".
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '.' ||
            c == '-' || c == '_') {
            out += c;
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out;
}

bool hasClass(const std::wstring& classes, const wchar_t* name) {
    const std::wstring wanted(name);
    std::size_t start = 0;
    while (start < classes.size()) {
        std::size_t end = classes.find_first_of(L" \t\r\n", start);
        if (end == std::wstring::npos) end = classes.size();
        // Whole tokens only: in L"btn  primary", the empty token between the two spaces and "btn"
        // fail, "primary" matches, and "prim" would fail on length.
        if (classes.compare(start, end - start, wanted) == 0 && end - start == wanted.size()) return true;
        start = end + 1;
    }
    return false;
}

// The events an input stands for, in the engine's order.
std::vector<DISPID> eventsOf(const std::string& event) {
    if (event == "click") return {DISPID_HTMLELEMENTEVENTS_ONCLICK};
    if (event == "dblclick") return {DISPID_HTMLELEMENTEVENTS_ONDBLCLICK};
    if (event == "keydown") return {DISPID_HTMLELEMENTEVENTS_ONKEYDOWN};
    if (event == "keyup") return {DISPID_HTMLELEMENTEVENTS_ONKEYUP};
    if (event == "mousedown") return {DISPID_HTMLELEMENTEVENTS_ONMOUSEDOWN};
    if (event == "mouseup") return {DISPID_HTMLELEMENTEVENTS_ONMOUSEUP};
    if (event == "contextmenu") return {DISPID_HTMLELEMENTEVENTS_ONCONTEXTMENU};
    // The focusin event fires before focus and focusout before blur; fireEvent lets only focus and
    // blur skip the parents.
    if (event == "focusin") return {DISPID_HTMLELEMENTEVENTS_ONFOCUSIN, DISPID_HTMLELEMENTEVENTS_ONFOCUS};
    if (event == "focusout") return {DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT, DISPID_HTMLELEMENTEVENTS_ONBLUR};
    return {};
}

// The values the user typed, put into the page as they are in the browser already.
void takeValues(HtmlDocument& document, const std::vector<protocol::DialogInputValue>& values) {
    detail::HtmlDocumentState& state = detail::stateOf(document);
    // Recording is off while the values go in: the browser shows them already, so they must not
    // come back to it as patches.
    const bool recording = state.recording;
    state.recording = false;
    for (const protocol::DialogInputValue& value : values) {
        IHTMLElement element(&document, value.node);
        // A node number that no longer names an element is skipped; each of the three fields is
        // set only when the input carries it.
        if (!element) continue;
        if (value.value) element.setValue(utf8ToWide(*value.value));
        if (value.checked) element.setChecked(*value.checked);
        if (value.selectedIndex) element.setSelectedIndex(*value.selectedIndex);
    }
    state.recording = recording;
}

}  // namespace

void detail::setHtmlDialogDesktop(HtmlDialogDesktop* desktop) { currentDesktop.store(desktop); }

void detail::offerHtmlDialogDesktop(HtmlDialogDesktop* desktop) {
    HtmlDialogDesktop* none = nullptr;
    // Installs the desktop only when none is set; an existing desktop stays.
    currentDesktop.compare_exchange_strong(none, desktop);
}

struct CDHtmlDialog::Input {
    protocol::DialogInput input;
    std::vector<MSG> messages;
    std::size_t arrived = 0;  // how many of the messages PreTranslateMessage let through
};

// The shared alive_ flag outlives the dialog: methods copy it before calling overridable handlers
// and stop when the destructor has cleared it.
CDHtmlDialog::CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent)
    : CDialog(templateId, parent), htmlResourceId_(htmlResourceId), alive_(std::make_shared<bool>(true)) {}

CDHtmlDialog::~CDHtmlDialog() {
    *alive_ = false;
    if (m_hWnd != nullptr) detail::unregisterHtmlDialogWindow(m_hWnd);
}

BOOL CDHtmlDialog::OnInitDialog() {
    // Registered before CDialog::OnInitDialog, so input delivered while the dialog initializes is
    // queued for it.
    detail::registerHtmlDialogWindow(m_hWnd);
    CDialog::OnInitDialog();
    // A resource id of 0 means the dialog starts with no page.
    if (htmlResourceId_ != 0) LoadFromResource(htmlResourceId_);
    return TRUE;
}

BOOL CDHtmlDialog::LoadFromResource(UINT htmlResourceId) {
    const std::string library = libraryPath(AfxGetResourceHandle());
    if (library.empty()) {
        // Without its library's path the page has no address, so this fails as a missing resource
        // would; a missing RT_HTML resource below returns FALSE with FindResourceW's own error.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    if (FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCEW(static_cast<WORD>(htmlResourceId)), RT_HTML) == nullptr) {
        return FALSE;
    }
    // The page loads later, when WM_HTMLDIALOG_LOAD reaches the window.
    Navigate(utf8ToWide(detail::pageUrl(library, htmlResourceId)).c_str());
    return TRUE;
}

void CDHtmlDialog::Navigate(LPCWSTR url) {
    if (url == nullptr) return;
    const std::wstring target(url);
    const auto alive = alive_;
    OnBeforeNavigate(target.c_str());
    // OnBeforeNavigate may destroy the dialog; the copied flag tells.
    if (!*alive) return;
    // A jump within the shown page loads nothing.
    const std::size_t fragment = target.find(L'#');
    // With a page loaded, "p.htm#b" while "p.htm#a" is shown has the same part before '#', so only
    // currentUrl_ changes.
    if (fragment != std::wstring::npos && document_ != nullptr &&
        target.substr(0, fragment) == currentUrl_.substr(0, currentUrl_.find(L'#'))) {
        currentUrl_ = target;
        return;
    }
    // Only the resource libraries' pages load here; a web address is the shell's to open.
    const std::optional<detail::ResourceAddress> address = detail::parseResourceUrl(wideToUtf8(target));
    if (!address) return;
    pendingPage_.clear();
    HMODULE library = LoadLibraryW(utf8ToWide(address->library).c_str());
    if (library != nullptr) {
        const std::wstring name = utf8ToWide(address->name);
        // A name of one to five decimal digits is an integer resource id: "130" looks up
        // MAKEINTRESOURCE(130), while "page.htm" is looked up by name.
        const bool byNumber = !name.empty() && name.size() <= 5 && name.find_first_not_of(L"0123456789") == std::wstring::npos;
        const HRSRC resource = FindResourceW(
            library, byNumber ? MAKEINTRESOURCEW(static_cast<WORD>(std::stoul(name))) : name.c_str(), RT_HTML);
        if (resource != nullptr) {
            const char* bytes = static_cast<const char*>(LockResource(LoadResource(library, resource)));
            // The bytes are copied into pendingPage_ before FreeLibrary, because the resource's
            // memory goes with the library.
            if (bytes != nullptr) pendingPage_.assign(bytes, SizeofResource(library, resource));
        }
        FreeLibrary(library);
    }
    // A page that cannot be read loads as an empty one, as the browser shows its error page.
    pendingUrl_ = target;
    // One load message at a time: a second Navigate before it is handled only replaces pendingUrl_
    // and pendingPage_, so the last page wins.
    if (!loadPending_) {
        loadPending_ = true;
        PostMessage(detail::WM_HTMLDIALOG_LOAD);
    }
}

IHTMLElement CDHtmlDialog::GetElement(LPCWSTR idOrName) {
    // Before the first page loads, every lookup gives an empty element.
    if (document_ == nullptr || idOrName == nullptr) return IHTMLElement();
    return document_->getElementById(idOrName);
}

void CDHtmlDialog::OnDocumentComplete(LPCWSTR) {}

void CDHtmlDialog::OnBeforeNavigate(LPCWSTR) {}

// sendDocument lists every kind answered with S_FALSE, so by default all kinds are listed.
HRESULT CDHtmlDialog::ShowContextMenu(DWORD, IHTMLElement*) { return S_FALSE; }

// Without a map, connectEvents binds nothing and fireEvent returns at once.
const DHtmlEventMap* CDHtmlDialog::GetDHtmlEventMap() const { return nullptr; }

void CDHtmlDialog::completeLoad() {
    if (!loadPending_) return;
    loadPending_ = false;
    // Numbering carries on from the old page, so a number the desktop still holds from that page
    // finds no element in the new one.
    if (document_ != nullptr) nextNodeId_ = document_->nextNodeId();
    // Drops the old page's unsent patches and stops recording on it before it is replaced.
    stopShowing();
    // Events stay off until connectEvents, so none fire while OnDocumentComplete runs.
    connected_ = false;
    document_ = std::make_unique<HtmlDocument>(pendingPage_, nextNodeId_);
    pendingPage_.clear();
    currentUrl_ = pendingUrl_;
    ++loads_;
    detail::HtmlDocumentState& state = detail::stateOf(*document_);
    // record calls this only when the list goes from empty to one patch, so one flush message
    // carries all changes made before it is handled.
    state.onFirstPatch = [this]() { PostMessage(detail::WM_HTMLDIALOG_FLUSH); };
    state.rewriteUrls = [this](const std::string& value) {
        return detail::rewriteResourceUrls(value, [this](const detail::ResourceAddress& address) {
            return resourceAddress(address.library, address.name);
        });
    };
    const auto alive = alive_;
    OnDocumentComplete(currentUrl_.c_str());
    // OnDocumentComplete may destroy the dialog or leave it with no document; nothing more runs
    // then.
    if (!*alive || document_ == nullptr) return;
    connectEvents();
    // Puts the members' values into the page's elements before the page is first sent, so they
    // arrive as part of the whole page.
    UpdateData(FALSE);
    if (!*alive) return;
    // A hidden dialog sends its page on WM_SHOWWINDOW instead.
    if (IsWindowVisible()) sendDocument();
}

void CDHtmlDialog::connectEvents() {
    boundElements_.clear();
    if (const DHtmlEventMap* map = GetDHtmlEventMap()) {
        for (const DHtmlEventMapEntry& entry : *map) {
            const IHTMLElement element = entry.match == DHtmlEventMapEntry::Match::Element
                                             ? document_->getElementById(entry.name)
                                             : IHTMLElement();
            // One slot per map row: an Element row keeps the node number its id had at load, and
            // other rows or missing elements keep 0. An element made later with that id does not
            // match.
            boundElements_.push_back(element ? element.nodeId() : 0);
        }
    }
    connected_ = true;
}

void CDHtmlDialog::fireEvent(IHTMLElement target, DISPID event) {
    const DHtmlEventMap* map = GetDHtmlEventMap();
    if (map == nullptr || !connected_) return;
    const auto alive = alive_;
    // A handler may load another page (its message box's loop completes the load): the event's
    // elements went with the old page, so the event ends there.
    const std::uint64_t page = loads_;
    // Only focus and blur stay on the target; every other event also runs the rows that match each
    // parent, nearest first.
    const bool bubbles = event != DISPID_HTMLELEMENTEVENTS_ONFOCUS && event != DISPID_HTMLELEMENTEVENTS_ONBLUR;
    for (IHTMLElement element = target; element; element = bubbles ? element.parentElement() : IHTMLElement()) {
        std::size_t row = 0;
        for (const DHtmlEventMapEntry& entry : *map) {
            const std::size_t thisRow = row++;
            if (entry.event != event || !element) continue;
            bool matches = false;
            switch (entry.match) {
                case DHtmlEventMapEntry::Match::NameOrId:
                    matches = element.id() == entry.name || element.getAttribute(L"name") == std::wstring(entry.name);
                    break;
                case DHtmlEventMapEntry::Match::Class: matches = hasClass(element.className(), entry.name); break;
                case DHtmlEventMapEntry::Match::Element:
                    matches = thisRow < boundElements_.size() && boundElements_[thisRow] == element.nodeId();
                    break;
            }
            if (!matches) continue;
            IHTMLElement argument = element;
            entry.handle(*this, &argument);
            // A handler may destroy the dialog, disconnect its events or load another page; each
            // of these ends the event.
            if (!*alive || !connected_ || loads_ != page) return;
        }
    }
}

void CDHtmlDialog::navigateFromAnchor(IHTMLElement target) {
    for (IHTMLElement element = target; element; element = element.parentElement()) {
        // The nearest enclosing anchor decides, even when its href leads nowhere.
        if (element.tagName() != L"a") continue;
        const std::optional<std::wstring> href = element.getAttribute(L"href");
        // Script addresses run in the browser that shows the page.
        if (!href || href->empty() || compareNoCase(href->substr(0, 11), L"javascript:") == 0) return;
        if ((*href)[0] == L'#') {
            // The current address without its fragment, plus the href: "lib/p.htm#top" and "#end"
            // give "lib/p.htm#end".
            Navigate((currentUrl_.substr(0, currentUrl_.find(L'#')) + *href).c_str());
        } else if (href->find(L"://") == std::wstring::npos) {
            // A bare name is a resource of the page's own library.
            const std::size_t slash = currentUrl_.find_last_of(L"/");
            // Replaces the last segment of the current address: "…/p.htm" with href "q.htm" gives
            // "…/q.htm".
            Navigate((currentUrl_.substr(0, slash + 1) + *href).c_str());
        } else {
            // Navigate ignores any address parseResourceUrl does not accept.
            Navigate(href->c_str());
        }
        return;
    }
}

void CDHtmlDialog::beginInput() {
    // An input whose end message never came is dropped here, and with nothing queued input_ stays
    // empty, so endInput then does nothing.
    std::optional<protocol::DialogInput> input = detail::takeHtmlDialogInput(m_hWnd);
    input_.reset();
    if (!input) return;
    // The typed values go in before the input's window messages are handled, so code that sees
    // those messages finds the page as the user left it.
    if (document_ != nullptr) takeValues(*document_, input->values);
    input_ = std::make_unique<Input>();
    // Built by the same function as the messages that were posted, so WindowProc can match them
    // one by one.
    input_->messages = detail::inputMessages(m_hWnd, *input);
    input_->input = std::move(*input);
}

void CDHtmlDialog::endInput() {
    const std::unique_ptr<Input> input = std::move(input_);
    if (input == nullptr || document_ == nullptr || !connected_) return;
    // PreTranslateMessage swallowed one of its messages: the page never saw it.
    if (input->arrived != input->messages.size()) return;
    // The node may have left the page since the input was sent; nothing fires then.
    const IHTMLElement target(document_.get(), input->input.node);
    if (!target) return;
    const auto alive = alive_;
    const std::uint64_t page = loads_;
    for (const DISPID event : eventsOf(input->input.event)) {
        // Each event gets a fresh event object, which lives only while its handlers run.
        event_ = std::make_unique<HtmlEventObject>();
        event_->type = event;
        event_->srcElement = target;
        event_->keyCode = input->input.key;
        event_->shiftKey = input->input.shift;
        event_->ctrlKey = input->input.ctrl;
        event_->altKey = input->input.alt;
        event_->clientX = input->input.x;
        event_->clientY = input->input.y;
        fireEvent(target, event);
        if (!*alive) return;
        event_.reset();
        // The target went with a page a handler replaced: nothing more reaches it.
        if (loads_ != page) return;
    }
    // A click follows its anchor only after all its events ran on the same page.
    if (input->input.event == "click") navigateFromAnchor(target);
}

std::string CDHtmlDialog::resourceAddress(const std::string& named, const std::string& name) {
    const std::string library = fullLibraryPath(named);
    std::size_t index = 0;
    while (index < libraries_.size() && compareNoCase(utf8ToWide(libraries_[index]), utf8ToWide(library)) != 0) ++index;
    if (index == libraries_.size()) libraries_.push_back(library);
    return resourcePrefix_ + "res/" + std::to_string(index) + "/" + encodedName(name);
}

void CDHtmlDialog::sendDocument() {
    detail::HtmlDialogDesktop* desktop = currentDesktop.load();
    if (desktop == nullptr || document_ == nullptr) return;
    // The prefix comes from the desktop for each window, and the library list starts again, so
    // indexes count from 0 in each full page.
    resourcePrefix_ = desktop->resourcePrefix(m_hWnd);
    libraries_.clear();
    detail::HtmlDocumentState& state = detail::stateOf(*document_);
    detail::SerializeOptions options;
    options.numbers = &state;
    options.rewriteUrls = &state.rewriteUrls;
    // Bare names in the page are resources of the page's own library.
    const std::optional<detail::ResourceAddress> page = detail::parseResourceUrl(wideToUtf8(currentUrl_));
    if (page) {
        const std::string address = resourceAddress(page->library, page->name);
        // The page's own address up to its last '/': "…res/0/page.htm" gives the base "…res/0/".
        options.baseHref = address.substr(0, address.rfind('/') + 1);
    }
    const std::string html = detail::serializeDocument(state.doc, options);
    std::vector<std::string> contextMenus;
    const auto alive = alive_;
    for (DWORD kind = CONTEXT_MENU_DEFAULT; kind <= CONTEXT_MENU_UNKNOWN; ++kind) {
        if (ShowContextMenu(kind, nullptr) == S_FALSE) contextMenus.push_back(CONTEXT_MENU_KINDS[kind]);
        // ShowContextMenu may destroy the dialog; nothing is sent then.
        if (!*alive) return;
    }
    // seq_ grows by one with each message sent, whole page or patches.
    desktop->send(m_hWnd, protocol::documentMessage(windowNumber(m_hWnd), ++seq_, html, libraries_, contextMenus));
    librariesSent_ = libraries_.size();
    state.patches.clear();
    // Patches recorded before this full page are already in it; only later changes are recorded.
    state.recording = true;
    shown_ = true;
}

void CDHtmlDialog::sendPatches() {
    if (document_ == nullptr) return;
    detail::HtmlDocumentState& state = detail::stateOf(*document_);
    // Patches are taken out even when nothing is sent, so they do not pile up while the page is
    // hidden.
    std::vector<detail::HtmlPatch> patches = std::move(state.patches);
    state.patches.clear();
    detail::HtmlDialogDesktop* desktop = currentDesktop.load();
    if (!shown_ || patches.empty() || desktop == nullptr) return;
    // The library list goes with the patches only when resourceAddress added libraries since the
    // last send.
    const bool newLibraries = libraries_.size() != librariesSent_;
    librariesSent_ = libraries_.size();
    desktop->send(m_hWnd, protocol::patchMessage(windowNumber(m_hWnd), ++seq_, patches, newLibraries ? &libraries_ : nullptr));
}

void CDHtmlDialog::stopShowing() {
    shown_ = false;
    if (document_ == nullptr) return;
    detail::HtmlDocumentState& state = detail::stateOf(*document_);
    state.recording = false;
    state.patches.clear();
}

LRESULT CDHtmlDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case detail::WM_HTMLDIALOG_LOAD: completeLoad(); return 0;
        case detail::WM_HTMLDIALOG_FLUSH: sendPatches(); return 0;
        case detail::WM_HTMLDIALOG_INPUT: beginInput(); return 0;
        case detail::WM_HTMLDIALOG_INPUT_END: endInput(); return 0;
        case detail::WM_HTMLDIALOG_RESEND:
            if (document_ != nullptr && IsWindowVisible()) sendDocument();
            return 0;
        case WM_SHOWWINDOW:
            // The first show sends the page, a hide stops recording, and a show while already
            // shown sends nothing.
            if (wParam != 0 && document_ != nullptr && !shown_) {
                sendDocument();
            } else if (wParam == 0) {
                stopShowing();
            }
            break;
        // The handle stops taking input before it goes away; the destructor's unregister then
        // finds nothing.
        case WM_NCDESTROY: detail::unregisterHtmlDialogWindow(m_hWnd); break;
        default: break;
    }
    // Counts the input's messages that reach this procedure, in order, matching message and
    // wParam. One that is swallowed leaves the count short, and endInput then fires no event.
    if (input_ != nullptr && input_->arrived < input_->messages.size()) {
        const MSG& expected = input_->messages[input_->arrived];
        if (expected.message == message && expected.wParam == wParam) ++input_->arrived;
    }
    // The object may be gone once its handlers ran.
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace os
