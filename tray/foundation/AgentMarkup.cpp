/*
 * Filters agent markup for a page. The text is wrapped in a small HTML document, read by libxml2's
 * HTML parser, and the body's tree is walked to write new markup. Text is escaped. Elements in
 * DROPPED_WITH_CONTENT vanish along with their content, while other unknown elements are
 * unwrapped. Formatting elements are rewritten with only the attributes that an AttributeRule
 * permits for them. Empty input is returned at once, and input that yields no body gives an empty
 * string.
 */
#include "foundation/AgentMarkup.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cctype>
#include <memory>
#include <set>

#include "foundation/WebAddress.h"
#include "utility/StringConversion.h"

namespace tray {

namespace {

// NONET forbids the parser any network access; the other two options silence its error and warning
// reports, so any input is read as best the parser can.
constexpr int PARSE_OPTIONS = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
// The wrapper makes the parser place the fragment inside a body element that bodyOf can find.
constexpr char FRAGMENT_START[] = "<!DOCTYPE html><html><body>";
constexpr char FRAGMENT_END[] = "</body></html>";

const std::set<std::string> FORMATTING_ELEMENTS = {
    "a",  "b",  "big", "blockquote", "br",    "center", "code", "dd",  "div",    "dl",     "dt",  "em",
    "font", "h1", "h2", "h3",  "h4",  "h5",  "h6",  "hr",  "i",  "li",  "nobr", "ol",  "p",  "pre",
    "s",  "small", "span", "strike", "strong", "sub", "sup", "table", "tbody", "td", "tfoot", "th", "thead",
    "tr", "tt", "u",  "ul"};
// Written with an opening tag only; every other formatting element gets a closing tag.
const std::set<std::string> EMPTY_ELEMENTS = {"br", "hr"};
// Elements whose content is no text of the message: it goes with them.
const std::set<std::string> DROPPED_WITH_CONTENT = {
    "script", "style", "title",  "head", "textarea", "select", "option", "noscript", "template", "iframe",
    "frame",  "object", "embed", "applet", "xmp",    "noembed", "noframes", "svg",  "math"};

// The agent's two kinds of link, which the dialogs' event maps open by these ids.
const std::set<std::string> LINK_IDS = {"mirel_custom_link", "mirel_navigation_link"};
const std::set<std::string> LINK_CLASSES = {"msgLink"};

// Selects how isAllowed checks an attribute's value.
enum class Value { Text, WebAddress, LinkId, LinkClass, PageName };

struct AttributeRule {
    const char* name;  // as written back; matched without regard to case
    Value value;
    std::set<std::string> elements;  // empty: every formatting element
};

// Only the first rule whose name matches, in any case, is used. A rule limited to other elements
// drops the attribute instead of trying later rules. Names are written back as they appear in the
// table, so HREF on an a element comes out as href.
const AttributeRule ATTRIBUTE_RULES[] = {
    {"title", Value::Text, {}},
    {"id", Value::LinkId, {}},
    {"class", Value::LinkClass, {}},
    {"customHRef", Value::WebAddress, {}},
    {"navigationHRef", Value::PageName, {}},
    {"href", Value::WebAddress, {"a"}},
    {"color", Value::Text, {"font"}},
    {"face", Value::Text, {"font"}},
    {"size", Value::Text, {"font"}},
    {"align", Value::Text, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "table", "tr", "td", "th"}},
    {"valign", Value::Text, {"tr", "td", "th"}},
    {"colspan", Value::Text, {"td", "th"}},
    {"rowspan", Value::Text, {"td", "th"}},
    {"width", Value::Text, {"table", "td", "th"}},
    {"border", Value::Text, {"table"}},
    {"cellpadding", Value::Text, {"table"}},
    {"cellspacing", Value::Text, {"table"}},
};

// Deleter that frees the parsed document on every return of formattingOnly.
struct DocumentFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// Reads a libxml2 UTF-8 string as a std::string; the pointer must not be null.
std::string name(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Compares byte by byte with ASCII case folding; casting to unsigned char keeps UTF-8 bytes out of
// tolower's negative range.
bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool isAllowed(Value kind, const std::string& value) {
    switch (kind) {
        case Value::Text: return true;
        case Value::WebAddress: return isWebAddress(vq::utf8ToWide(value));
        case Value::LinkId: return LINK_IDS.count(value) != 0;
        case Value::PageName:
            // A page name is one or more ASCII letters and nothing else. For example, Settings
            // passes, while a/b and an empty value fail.
            return !value.empty() && value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
        // Needs at least one class, and every space-separated class must be in LINK_CLASSES. For
        // example, "msgLink  msgLink" passes, while "msgLink other" and a value of only spaces
        // fail. Only spaces count as separators.
        case Value::LinkClass: {
            std::size_t start = value.find_first_not_of(' ');
            if (start == std::string::npos) return false;
            while (start != std::string::npos) {
                const std::size_t end = value.find(' ', start);
                if (LINK_CLASSES.count(value.substr(start, end - start)) == 0) return false;
                start = end == std::string::npos ? end : value.find_first_not_of(' ', end);
            }
            return true;
        }
    }
    return false;
}

// Escapes ampersands and angle brackets always, and double quotes only in attributes, whose values
// are always written inside double quotes.
void appendEscaped(std::string& out, const std::string& text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute)
                    out += "&quot;";
                else
                    out += c;
                break;
            default: out += c;
        }
    }
}

void appendAttributes(std::string& out, xmlNodePtr element, const std::string& elementName) {
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        const std::string attributeName = name(attribute->name);
        for (const AttributeRule& rule : ATTRIBUTE_RULES) {
            if (!equalsNoCase(attributeName, rule.name)) continue;
            if (!rule.elements.empty() && rule.elements.count(elementName) == 0) break;
            // The value is freed by xmlFree when this scope ends. A null result is read as an
            // empty value, which fails the LinkId, LinkClass and PageName checks.
            std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)), xmlFree);
            const std::string text = value ? name(value.get()) : std::string();
            if (!isAllowed(rule.value, text)) break;
            out += ' ';
            out += rule.name;
            out += "=\"";
            appendEscaped(out, text, true);
            out += '"';
            break;
        }
    }
}

// Walks the children in order, escaping text and CDATA and dropping other non-element nodes such
// as comments. Recursion handles the nesting. For example, <u><script>x</script><foo>y</foo></u>
// becomes <u>y</u>.
void appendAllowed(std::string& out, xmlNodePtr parent) {
    for (xmlNodePtr node = parent->children; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr) appendEscaped(out, name(node->content), false);
            continue;
        }
        if (node->type != XML_ELEMENT_NODE) continue;  // comments, processing instructions
        const std::string elementName = name(node->name);
        if (DROPPED_WITH_CONTENT.count(elementName) != 0) continue;
        if (FORMATTING_ELEMENTS.count(elementName) == 0) {
            appendAllowed(out, node);
            continue;
        }
        out += '<' + elementName;
        appendAttributes(out, node, elementName);
        out += '>';
        // br and hr are written without children or a closing tag, even when the parser gave them
        // content.
        if (EMPTY_ELEMENTS.count(elementName) != 0) continue;
        appendAllowed(out, node);
        out += "</" + elementName + '>';
    }
}

// Looks for the body among the root's element children only; returns null when there is no root or
// no body.
xmlNodePtr bodyOf(xmlDocPtr doc) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    for (xmlNodePtr child = root != nullptr ? root->children : nullptr; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && name(child->name) == "body") return child;
    }
    return nullptr;
}

}  // namespace

std::wstring formattingOnly(const std::wstring& markup) {
    if (markup.empty()) return markup;
    // The wide text goes through UTF-8 both ways, which is the encoding named to htmlReadMemory.
    const std::string page = FRAGMENT_START + vq::wideToUtf8(markup) + FRAGMENT_END;
    std::unique_ptr<xmlDoc, DocumentFree> doc(
        htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", PARSE_OPTIONS));
    xmlNodePtr body = doc ? bodyOf(doc.get()) : nullptr;
    // A failed parse, or one without a body, gives empty text and never the raw markup.
    if (body == nullptr) return std::wstring();
    std::string out;
    appendAllowed(out, body);
    return vq::utf8ToWide(out);
}

}  // namespace tray
