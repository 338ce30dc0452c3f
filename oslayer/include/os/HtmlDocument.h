#pragma once
// The page of an HTML dialog as a document in the process: HTML parsed by libxml2's HTML parser (no
// network, no external entities; broken markup is repaired as a browser repairs it) and written
// back by the layer's own serializer, because the dialogs edit markup as text and need it stable:
// tag and attribute names in lower case, attribute values in double quotes with &, " and <
// escaped (a bare attribute such as `selected` stays bare), text with &, < and > escaped. Reading
// back what was written gives the same text.
//
// Elements are reached through IHTMLElement, a handle that names its element by the node number
// the document gave it (numbers are never reused within a document, nor by a page that follows it
// in the same window). A handle whose element has left the document reads as empty and changes
// nothing. Attribute names compare without regard to case. The properties behave as the HTML
// engine's do: value (an input's value attribute, a text area's text, a select's selected option),
// checked, selectedIndex, disabled, className and the style's display.
//
// A document belongs to the thread of its dialog; only that thread calls it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {

class HtmlDocument;
using HtmlNodeId = unsigned;

namespace detail {
struct HtmlDocumentState;
HtmlDocumentState& stateOf(HtmlDocument& document);
}  // namespace detail

class IHTMLElement {
public:
    IHTMLElement() = default;
    IHTMLElement(HtmlDocument* document, HtmlNodeId node) : document_(document), node_(node) {}

    // True while the element is in its document (or created and not yet removed).
    explicit operator bool() const;
    HtmlNodeId nodeId() const { return node_; }
    HtmlDocument* document() const { return document_; }
    bool operator==(const IHTMLElement& other) const { return document_ == other.document_ && node_ == other.node_; }
    bool operator!=(const IHTMLElement& other) const { return !(*this == other); }

    std::wstring tagName() const;  // lower case
    std::wstring id() const;
    // The attribute's text; absent when the element has no such attribute. "type" gives the
    // property: "textarea" for a text area, "text" for an input without a type.
    std::optional<std::wstring> getAttribute(const std::wstring& name) const;
    void setAttribute(const std::wstring& name, const std::wstring& value);
    void removeAttribute(const std::wstring& name);

    std::wstring className() const;
    void setClassName(const std::wstring& className);
    // The text of the element and everything in it, entities decoded.
    std::wstring innerText() const;
    // The element's contents become one text node: markup characters in `text` stay text.
    void setInnerText(const std::wstring& text);
    std::wstring innerHTML() const;
    // The element's contents become `html`, parsed as a fragment; its elements (and their ids)
    // are in the document at once.
    void setInnerHTML(const std::wstring& html);
    std::wstring outerHTML() const;
    // The element is replaced by the elements of `html`; this handle then names nothing.
    void setOuterHTML(const std::wstring& html);

    std::wstring value() const;
    void setValue(const std::wstring& value);
    bool checked() const;
    void setChecked(bool checked);
    // A select's selected option; the first when none is marked, -1 without options.
    long selectedIndex() const;
    void setSelectedIndex(long index);
    bool disabled() const;
    void setDisabled(bool disabled);
    // The display of the element's style attribute ("none", "block" ...); empty when unset.
    std::wstring styleDisplay() const;
    void setStyleDisplay(const std::wstring& display);

    IHTMLElement parentElement() const;
    std::vector<IHTMLElement> children() const;
    // Moves `child` (made by HtmlDocument::createElement, or taken from elsewhere in the page) to
    // the end of this element's contents.
    void appendChild(const IHTMLElement& child);
    // Takes the element and everything in it out of the document.
    void removeNode();

private:
    HtmlDocument* document_ = nullptr;
    HtmlNodeId node_ = 0;
};

class HtmlDocument {
public:
    // Parses `utf8Html`; element numbers start at `firstNodeId`.
    explicit HtmlDocument(const std::string& utf8Html, HtmlNodeId firstNodeId = 1);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // The first element in document order whose id is `idOrName`, else the first whose name is;
    // an empty handle when there is none.
    IHTMLElement getElementById(const std::wstring& idOrName);
    IHTMLElement body();
    // A new element, outside the page until it is appended somewhere.
    IHTMLElement createElement(const std::wstring& tagName);
    // The whole page as the serializer writes it, starting with "<!DOCTYPE html>".
    std::string html() const;
    // The number the next new element gets.
    HtmlNodeId nextNodeId() const;

private:
    friend detail::HtmlDocumentState& detail::stateOf(HtmlDocument& document);
    std::unique_ptr<detail::HtmlDocumentState> state_;
};

}  // namespace os
