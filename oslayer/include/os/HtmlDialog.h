#pragma once
// The window framework's HTML dialog: a dialog (os/Dialog.h) whose contents are a page, a document
// in the process (os/HtmlDocument.h) loaded from a page resource of the resource library
// (AfxGetResourceHandle) through a "res://<library>/<number>" URL.
//
// The framework's order of calls: OnInitDialog's data exchange runs before the page exists (an
// exchange with an element that is not there does nothing, both ways); the page then loads when the
// thread next handles the dialog's messages, as the browser loaded it, and then come
// OnDocumentComplete, the event map's connection and the data exchange that fills the page.
//
// The event map (GetDHtmlEventMap) binds events of the page's elements to the dialog's handlers:
// rows by element id or name, by class, or by one element (the element with that id when the page
// completed). An event goes to its target first, then to its ancestors, as the engine bubbled it
// (focus and blur do not bubble); each matching row calls its handler with the element it matched.
// GetEvent tells the handler the event's source element and key. A click on an anchor then
// navigates: OnBeforeNavigate with the target, then the load of a res:// page, if any; script runs
// only in the browser that shows the page, never here.
//
// Input comes from the session's desktop as the window messages a real window gets (key and mouse
// messages, which PreTranslateMessage sees and may swallow) followed by the element's event, with
// the values the user typed already in the document; the event reaches the event map only when
// PreTranslateMessage let its messages through. While the window is shown the desktop gets the page
// once and then a patch for each change the dialog makes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/Dialog.h"
#include "os/HtmlDocument.h"

namespace os {

constexpr HRESULT S_FALSE = 1;
using DISPID = LONG;

// The events an event map binds, by the engine's dispatch identifiers.
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONCLICK = -600;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONDBLCLICK = -601;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONKEYDOWN = -602;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONKEYUP = -604;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONMOUSEDOWN = -605;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONMOUSEUP = -607;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONCONTEXTMENU = 1023;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONFOCUSIN = 1048;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONFOCUSOUT = 1049;
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONFOCUS = static_cast<DISPID>(0x80010001u);
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONBLUR = static_cast<DISPID>(0x80010000u);

// The element properties DDX_DHtml_ElementText exchanges.
constexpr DISPID DISPID_IHTMLELEMENT_INNERTEXT = -2147417086;
constexpr DISPID DISPID_IHTMLELEMENT_INNERHTML = -2147417085;

// The kinds of the browser's own context menu, which ShowContextMenu allows or refuses.
constexpr DWORD CONTEXT_MENU_DEFAULT = 0;
constexpr DWORD CONTEXT_MENU_IMAGE = 1;
constexpr DWORD CONTEXT_MENU_CONTROL = 2;
constexpr DWORD CONTEXT_MENU_TABLE = 3;
constexpr DWORD CONTEXT_MENU_TEXTSELECT = 4;
constexpr DWORD CONTEXT_MENU_ANCHOR = 5;
constexpr DWORD CONTEXT_MENU_UNKNOWN = 6;

class CDHtmlDialog;

// One row of an event map; made by dhtmlEvent, dhtmlEventClass and dhtmlEventElement.
struct DHtmlEventMapEntry {
    enum class Match { NameOrId, Class, Element };
    Match match;
    DISPID event;
    const wchar_t* name;  // the id or name, the class, or the one element's id
    HRESULT (*handle)(CDHtmlDialog& dialog, IHTMLElement* element);
};

class DHtmlEventMap {
public:
    template <std::size_t N>
    explicit DHtmlEventMap(const DHtmlEventMapEntry (&entries)[N]) : begin_(entries), end_(entries + N) {}
    const DHtmlEventMapEntry* begin() const { return begin_; }
    const DHtmlEventMapEntry* end() const { return end_; }

private:
    const DHtmlEventMapEntry* begin_;
    const DHtmlEventMapEntry* end_;
};

namespace detail {
template <class Member>
struct DHtmlHandlerClass;
template <class T>
struct DHtmlHandlerClass<HRESULT (T::*)(IHTMLElement*)> {
    using type = T;
};
template <auto Handler>
HRESULT invokeDHtmlHandler(CDHtmlDialog& dialog, IHTMLElement* element) {
    using Dialog = typename DHtmlHandlerClass<decltype(Handler)>::type;
    return (static_cast<Dialog&>(dialog).*Handler)(element);
}
}  // namespace detail

// `event` of the elements whose id or name is `idOrName`: HRESULT Handler(IHTMLElement*).
template <auto Handler>
DHtmlEventMapEntry dhtmlEvent(DISPID event, const wchar_t* idOrName) {
    return {DHtmlEventMapEntry::Match::NameOrId, event, idOrName, &detail::invokeDHtmlHandler<Handler>};
}
// `event` of the elements of class `className` (one of the names of their class attribute).
template <auto Handler>
DHtmlEventMapEntry dhtmlEventClass(DISPID event, const wchar_t* className) {
    return {DHtmlEventMapEntry::Match::Class, event, className, &detail::invokeDHtmlHandler<Handler>};
}
// `event` of the one element whose id is `id` when the page completed.
template <auto Handler>
DHtmlEventMapEntry dhtmlEventElement(DISPID event, const wchar_t* id) {
    return {DHtmlEventMapEntry::Match::Element, event, id, &detail::invokeDHtmlHandler<Handler>};
}

// What a handler learns of the event it handles (CDHtmlDialog::GetEvent).
struct HtmlEventObject {
    DISPID type = 0;
    IHTMLElement srcElement;  // the target
    UINT keyCode = 0;
    bool shiftKey = false;
    bool ctrlKey = false;
    bool altKey = false;
    int clientX = 0;
    int clientY = 0;
};

class CDHtmlDialog : public CDialog {
public:
    CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent = nullptr);
    ~CDHtmlDialog() override;

    // CDialog's initialisation (the first data exchange, no page yet), then the page's load.
    BOOL OnInitDialog() override;

    // Loads page `htmlResourceId` of the resource library; the load completes when the thread next
    // handles the dialog's messages. FALSE (1814) when the library has no such page.
    BOOL LoadFromResource(UINT htmlResourceId);
    // Navigates to `url`: OnBeforeNavigate, then, for a res:// page, its load.
    void Navigate(LPCWSTR url);
    // The page; null before the first one completed.
    HtmlDocument* GetDocument() { return document_.get(); }
    // The element of the page with this id (else name); empty when there is none or no page.
    IHTMLElement GetElement(LPCWSTR idOrName);
    // The event being handled; null outside a handler.
    const HtmlEventObject* GetEvent() const { return event_.get(); }
    const std::wstring& GetCurrentUrl() const { return currentUrl_; }
    // Whether things dragged onto the page may be dropped there; the desktop's page never takes a drop.
    void SetRegisterAsDropTarget(BOOL dropTarget) { dropTarget_ = dropTarget != FALSE; }

    // The data exchanges of elements by id (else name). Filling writes the element; saving reads it.
    // An element that is not in the page (or no page) is left alone, and `value` too.
    void DDX_DHtml_ElementText(CDataExchange* exchange, LPCWSTR id, DISPID property, std::wstring& value);
    void DDX_DHtml_ElementInnerText(CDataExchange* exchange, LPCWSTR id, std::wstring& value);
    void DDX_DHtml_ElementInnerHtml(CDataExchange* exchange, LPCWSTR id, std::wstring& value);
    void DDX_DHtml_ElementValue(CDataExchange* exchange, LPCWSTR id, std::wstring& value);
    // A check box: 1 checked, 0 not.
    void DDX_DHtml_CheckBox(CDataExchange* exchange, LPCWSTR id, int& value);
    // A select: the value of the selected option, or its index.
    void DDX_DHtml_SelectValue(CDataExchange* exchange, LPCWSTR id, std::wstring& value);
    void DDX_DHtml_SelectIndex(CDataExchange* exchange, LPCWSTR id, long& index);

protected:
    // The page completed loading, before the event map is connected and the page filled.
    virtual void OnDocumentComplete(LPCWSTR url);
    // The page navigates to `url` (an anchor's target, a page load).
    virtual void OnBeforeNavigate(LPCWSTR url);
    // The page's context-menu hook: S_OK when the dialog takes care of the menu (none is shown),
    // S_FALSE to let the browser show its own. `target` is null when the host asks ahead, once per
    // kind, what to tell the desktop. Default: S_FALSE.
    virtual HRESULT ShowContextMenu(DWORD kind, IHTMLElement* target);
    // The dialog's event map; none by default.
    virtual const DHtmlEventMap* GetDHtmlEventMap() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Input;
    void completeLoad();
    void connectEvents();
    void fireEvent(IHTMLElement target, DISPID event);
    void navigateFromAnchor(IHTMLElement target);
    void beginInput();
    void endInput();
    void sendDocument();
    void sendPatches();
    void stopShowing();
    std::string resourceAddress(const std::string& library, const std::string& name);

    UINT htmlResourceId_;
    std::unique_ptr<HtmlDocument> document_;
    std::wstring currentUrl_;
    std::wstring pendingUrl_;
    std::string pendingPage_;
    bool loadPending_ = false;
    std::uint64_t loads_ = 0;                // pages completed: a handler that loaded another ends the event
    bool connected_ = false;
    bool dropTarget_ = true;
    std::vector<HtmlNodeId> boundElements_;  // the element rows' elements, by row
    std::unique_ptr<HtmlEventObject> event_;
    std::unique_ptr<Input> input_;
    std::vector<std::string> libraries_;     // the libraries the shown page's res:// URLs name
    std::size_t librariesSent_ = 0;
    std::string resourcePrefix_;
    std::uint64_t seq_ = 0;
    bool shown_ = false;                     // the desktop has the page
    HtmlNodeId nextNodeId_ = 1;
    std::shared_ptr<bool> alive_;            // false once the object is gone: handlers may delete it
};

}  // namespace os
