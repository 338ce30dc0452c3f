/*
 * Gives the dialog's code access to one parsed page held in HtmlDocumentState. Lookups and new
 * elements come back as IHTMLElement handles that carry the document and a node number, not the
 * node itself.
 */
#include "os/HtmlDocument.h"

#include <libxml/tree.h>

#include "html/HtmlDocumentState.h"
#include "html/HtmlSerializer.h"
#include "os/Text.h"

namespace os {

detail::HtmlDocumentState& detail::stateOf(HtmlDocument& document) { return *document.state_; }

HtmlDocument::HtmlDocument(const std::string& utf8Html, HtmlNodeId firstNodeId)
    : state_(std::make_unique<detail::HtmlDocumentState>(utf8Html, firstNodeId)) {}

HtmlDocument::~HtmlDocument() = default;

IHTMLElement HtmlDocument::getElementById(const std::wstring& idOrName) {
    // An element with the id comes before one with only the name.
    xmlNodePtr element = state_->firstWithIdOrName(wideToUtf8(idOrName));
    return element != nullptr ? IHTMLElement(this, state_->numberOf(element)) : IHTMLElement();
}

IHTMLElement HtmlDocument::body() {
    xmlNodePtr root = xmlDocGetRootElement(state_->doc);
    for (xmlNodePtr child = root != nullptr ? root->children : nullptr; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>("body")) == 0) {
            return IHTMLElement(this, state_->numberOf(child));
        }
    }
    return IHTMLElement();
}

IHTMLElement HtmlDocument::createElement(const std::wstring& tagName) {
    const std::string name = wideToUtf8(toLowerUnicode(tagName));
    // Lowercased; an empty name, or one with whitespace, angle brackets, quotes, slash or equals,
    // gives an empty element.
    if (name.empty() || name.find_first_of(" \t\r\n<>\"'/=") != std::string::npos) return IHTMLElement();
    xmlNodePtr element = xmlNewDocNode(state_->doc, nullptr, reinterpret_cast<const xmlChar*>(name.c_str()), nullptr);
    if (element == nullptr) return IHTMLElement();
    // Numbered now but placed nowhere until inserted; the state frees it with the page if it never
    // is.
    state_->adopt(element);
    return IHTMLElement(this, state_->numberOf(element));
}

std::string HtmlDocument::html() const { return detail::serializeDocument(state_->doc, {}); }

// The number the next adopted element will get; CDHtmlDialog starts the next page from it.
HtmlNodeId HtmlDocument::nextNodeId() const { return state_->nextId; }

}  // namespace os
