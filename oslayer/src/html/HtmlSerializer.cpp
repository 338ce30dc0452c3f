#include "html/HtmlSerializer.h"

#include <cstring>

namespace os::detail {

namespace {

// These elements are written with a start tag only, and their children are skipped.
const char* const VOID_ELEMENTS[] = {"area", "base", "br",    "col",  "embed", "hr",    "img",
                                     "input", "link", "meta", "param", "source", "track", "wbr"};

// The contents of script and style are written as they are, because escaping them would change the
// code they hold.
bool isRawText(const xmlChar* name) {
    const char* n = reinterpret_cast<const char*>(name);
    return std::strcmp(n, "script") == 0 || std::strcmp(n, "style") == 0;
}

// Values are written inside double quotes, so an attribute escapes '"' and keeps '>', while text
// escapes '>' and keeps '"'. For example, the text a<b "c" becomes a&lt;b "c".
void appendEscaped(std::string& out, const char* text, bool attribute) {
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                } else {
                    out += '"';
                }
                break;
            case '>':
                if (attribute) {
                    out += '>';
                } else {
                    out += "&gt;";
                }
                break;
            default: out += *p;
        }
    }
}

void appendAttributes(std::string& out, xmlNodePtr element, const SerializeOptions& options) {
    if (options.numbers != nullptr) {
        // The number comes before the element's own attributes.
        out += " data-vq-node=\"";
        out += std::to_string(options.numbers->numberOf(element));
        out += '"';
    }
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        out += ' ';
        out += reinterpret_cast<const char*>(attribute->name);
        // A bare attribute (checked, selected) has no value node and stays bare.
        if (attribute->children == nullptr) continue;
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        out += "=\"";
        const char* text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        if (options.rewriteUrls != nullptr && std::strstr(text, "res://") != nullptr) {
            appendEscaped(out, (*options.rewriteUrls)(text).c_str(), true);
        } else {
            appendEscaped(out, text, true);
        }
        out += '"';
        xmlFree(value);
    }
}

void appendBase(std::string& out, const SerializeOptions& options) {
    out += "<base href=\"";
    appendEscaped(out, options.baseHref.c_str(), true);
    out += "\">";
}

bool hasHead(xmlNodePtr html) {
    for (xmlNodePtr child = html->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(child->name), "head") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isVoidElement(const xmlChar* name) {
    for (const char* element : VOID_ELEMENTS) {
        if (std::strcmp(reinterpret_cast<const char*>(name), element) == 0) return true;
    }
    return false;
}

void serializeChildren(std::string& out, xmlNodePtr node, const SerializeOptions& options) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) serializeNode(out, child, options);
}

void serializeNode(std::string& out, xmlNodePtr node, const SerializeOptions& options) {
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            // A text node with no content writes nothing.
            if (node->content == nullptr) return;
            if (node->parent != nullptr && node->parent->type == XML_ELEMENT_NODE && isRawText(node->parent->name)) {
                out += reinterpret_cast<const char*>(node->content);
            } else {
                appendEscaped(out, reinterpret_cast<const char*>(node->content), false);
            }
            return;
        case XML_COMMENT_NODE:
            out += "<!--";
            if (node->content != nullptr) out += reinterpret_cast<const char*>(node->content);
            out += "-->";
            return;
        case XML_ELEMENT_NODE: break;
        // Every other node type writes nothing.
        default: return;
    }
    const char* name = reinterpret_cast<const char*>(node->name);
    out += '<';
    out += name;
    appendAttributes(out, node, options);
    out += '>';
    // Only a whole page, one with a non-empty baseHref, gets a <base>. It goes straight after
    // <head>'s start tag, or inside a <head> made here when <html> has none.
    const bool page = !options.baseHref.empty();
    if (page && std::strcmp(name, "head") == 0) appendBase(out, options);
    if (page && std::strcmp(name, "html") == 0 && !hasHead(node)) {
        out += "<head>";
        appendBase(out, options);
        out += "</head>";
    }
    // A void element's children, if any, are not written.
    if (isVoidElement(node->name)) return;
    serializeChildren(out, node, options);
    out += "</";
    out += name;
    out += '>';
}

std::string serializeDocument(xmlDocPtr doc, const SerializeOptions& options) {
    std::string out = "<!DOCTYPE html>";
    for (xmlNodePtr child = doc->children; child != nullptr; child = child->next) serializeNode(out, child, options);
    return out;
}

}  // namespace os::detail
