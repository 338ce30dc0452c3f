/*
 * Carries out each IHTMLElement operation on the libxml2 tree that the document's state keeps,
 * reaching the element through its number. Each method first resolves its handle; when the element
 * has left the document, the method does nothing or answers empty. Reads go straight to the tree.
 * Writes change the tree first, mark the id and name lookup stale when ids, names or structure
 * change, and then record a patch for the desktop, addressed by element number. Whether an element
 * is in the page is asked before it is destroyed, because the state can no longer answer once its
 * number is forgotten.
 */
#include <libxml/tree.h>

#include <cstring>
#include <strings.h>

#include "html/HtmlDocumentState.h"
#include "html/HtmlSerializer.h"
#include "os/HtmlDocument.h"
#include "os/Text.h"

namespace os {

namespace {

using detail::HtmlDocumentState;
using detail::HtmlPatch;

// The pointer points into `text`'s own buffer, so it holds only while that string lives unchanged.
const xmlChar* xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
std::wstring wide(const std::string& text) { return utf8ToWide(text); }

// Only element nodes match: the type is checked before the name, so a text or comment node never
// passes for a tag.
bool isTag(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The element a handle names with its document's state; both null when it names nothing.
struct Target {
    HtmlDocumentState* state = nullptr;
    xmlNodePtr node = nullptr;
    // Testing the node is enough, because resolve sets both fields or neither.
    explicit operator bool() const { return node != nullptr; }
};

// An empty Target comes back in two cases: the handle has no document, or the state no longer
// finds its number. Every public method below treats that as "nothing to do".
Target resolve(const IHTMLElement& element) {
    if (element.document() == nullptr) return {};
    HtmlDocumentState& state = detail::stateOf(*element.document());
    xmlNodePtr node = state.find(element.nodeId());
    return node != nullptr ? Target{&state, node} : Target{};
}

// Names are lowered before they become keys, so "ID" and "id" reach the same attribute, and the
// checks against "type", "id" and "name" can compare exact strings.
std::string lowerName(const std::wstring& name) { return wideToUtf8(toLowerUnicode(name)); }

// Attribute names compare without regard to case, as the HTML engine compares them.
xmlAttrPtr findAttribute(xmlNodePtr node, const std::string& name) {
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (strcasecmp(reinterpret_cast<const char*>(attribute->name), name.c_str()) == 0) return attribute;
    }
    return nullptr;
}

// There are three outcomes. nullopt means the attribute is absent. An empty string means it is
// bare, with no value nodes (for example `checked`). Otherwise the result is the joined text of
// its value nodes.
std::optional<std::string> attributeText(xmlNodePtr node, const std::string& name) {
    xmlAttrPtr attribute = findAttribute(node, name);
    if (attribute == nullptr) return std::nullopt;
    if (attribute->children == nullptr) return std::string();
    xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Only these two attributes feed firstById and firstByName, so only they make the lookup stale.
bool namesElements(const std::string& name) { return name == "id" || name == "name"; }

// Any existing attribute matching case-insensitively is removed first. Setting "id" over "ID"
// therefore leaves one lowercase attribute, not two.
void putAttribute(Target target, const std::string& name, const std::optional<std::string>& value) {
    if (xmlAttrPtr old = findAttribute(target.node, name)) xmlRemoveProp(old);
    // A value of nullopt leaves the attribute out; an empty one (disabled="") keeps it.
    if (value) xmlNewProp(target.node, xml(name), xml(*value));
    // The cached lookup of firstWithIdOrName would otherwise go on answering with the old id or
    // name.
    if (namesElements(name)) target.state->treeChanged();
}

// Changes only presence. A wanted attribute that already exists keeps its value, even a non-empty
// one. Nothing is recorded and the lookup is untouched; callers record what the desktop needs.
void putBareAttribute(Target target, const std::string& name, bool present) {
    xmlAttrPtr old = findAttribute(target.node, name);
    if (present && old == nullptr) xmlNewProp(target.node, xml(name), nullptr);
    if (!present && old != nullptr) xmlRemoveProp(old);
}

// A nullopt value tells the desktop to remove the attribute. record drops the patch unless
// recording is on and the element is in the page.
void recordAttribute(Target target, const std::string& name, const std::optional<std::string>& value) {
    HtmlPatch patch;
    patch.node = target.state->numberOf(target.node);
    patch.op = HtmlPatch::Op::Attr;
    patch.name = name;
    patch.value = value;
    target.state->record(std::move(patch));
}

// Callers check `recording` too, before building the markup, so desktopMarkup is not serialized
// just to be dropped here.
void recordMarkup(Target target, HtmlPatch::Op op, HtmlNodeId node, std::string html) {
    if (!target.state->recording) return;
    HtmlPatch patch;
    patch.node = node;
    patch.op = op;
    patch.html = std::move(html);
    target.state->record(std::move(patch));
}

// A Value patch carries the form value as text. For a select, that is the value of the option
// chosen.
void recordValue(Target target, const std::string& value) {
    HtmlPatch patch;
    patch.node = target.state->numberOf(target.node);
    patch.op = HtmlPatch::Op::Value;
    patch.value = value;
    target.state->record(std::move(patch));
}

// Joins the text of every descendant, script and style contents included. An element with none
// gives "".
std::string contentOf(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// destroy unlinks the first child, so reading `children` again moves to the next. Each removed
// subtree loses its numbers, and handles to it stop resolving.
void removeChildren(Target target) {
    while (target.node->children != nullptr) target.state->destroy(target.node->children);
    target.state->treeChanged();
}

void replaceWithText(Target target, const std::string& text) {
    removeChildren(target);
    // Empty text leaves the element with no children at all, rather than an empty text node.
    if (!text.empty()) xmlAddChild(target.node, xmlNewDocText(target.node->doc, xml(text)));
}

// The options of a select, in document order (also those inside groups).
std::vector<xmlNodePtr> optionsOf(xmlNodePtr select) {
    std::vector<xmlNodePtr> options;
    for (xmlNodePtr child = select->children; child != nullptr; child = child->next) {
        if (isTag(child, "option")) options.push_back(child);
        if (isTag(child, "optgroup")) {
            for (xmlNodePtr option = child->children; option != nullptr; option = option->next) {
                if (isTag(option, "option")) options.push_back(option);
            }
        }
    }
    return options;
}

// For example, "  a b \n" becomes "a b", and text made only of white space becomes "".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A value attribute wins even when it is empty. <option> Red </option> gives "Red", while <option
// value="">Red</option> gives "".
std::string optionValue(xmlNodePtr option) {
    if (auto value = attributeText(option, "value")) return *value;
    return trimmed(contentOf(option));
}

// The first option that carries `selected` wins. With none marked, the first option counts as
// chosen (0), or -1 when there are no options. For example, with three options and the second
// marked, the result is 1.
long selectedOption(const std::vector<xmlNodePtr>& options) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (findAttribute(options[i], "selected") != nullptr) return static_cast<long>(i);
    }
    return options.empty() ? -1 : 0;
}

// Exactly the option at `index` ends up with `selected`, and -1 clears all of them. The desktop
// hears one Value patch for the select, not an attribute patch per option.
void selectOption(Target target, const std::vector<xmlNodePtr>& options, long index) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        putBareAttribute(Target{target.state, options[i]}, "selected", static_cast<long>(i) == index);
    }
    recordValue(target, index >= 0 ? optionValue(options[static_cast<std::size_t>(index)]) : std::string());
}

// The declarations of a style attribute, each "name: value", without the display one.
std::vector<std::string> declarationsBesideDisplay(const std::string& style, std::string* display) {
    std::vector<std::string> kept;
    std::size_t start = 0;
    // `<=` lets the last segment, with no ';' after it, be read. The empty string runs once with
    // an empty segment, which is skipped.
    while (start <= style.size()) {
        const std::size_t end = std::min(style.find(';', start), style.size());
        const std::string declaration = trimmed(style.substr(start, end - start));
        start = end + 1;
        if (declaration.empty()) continue;
        const std::size_t colon = declaration.find(':');
        const std::string name = trimmed(declaration.substr(0, colon));
        if (colon != std::string::npos && strcasecmp(name.c_str(), "display") == 0) {
            if (display != nullptr) *display = trimmed(declaration.substr(colon + 1));
        } else {
            kept.push_back(declaration);
        }
    }
    return kept;
}

}  // namespace

IHTMLElement::operator bool() const { return static_cast<bool>(resolve(*this)); }

// The name as stored in the tree, not upper-cased.
std::wstring IHTMLElement::tagName() const {
    const Target target = resolve(*this);
    return target ? wide(reinterpret_cast<const char*>(target.node->name)) : std::wstring();
}

std::wstring IHTMLElement::id() const { return getAttribute(L"id").value_or(std::wstring()); }

std::optional<std::wstring> IHTMLElement::getAttribute(const std::wstring& name) const {
    const Target target = resolve(*this);
    if (!target) return std::nullopt;
    const std::string key = lowerName(name);
    std::optional<std::string> value = attributeText(target.node, key);
    // The answer follows what the element is, not only its attribute. A textarea always gives
    // "textarea". An input with no type, or an empty one, gives "text". Any other type gives the
    // attribute as written.
    if (key == "type") {
        // The engine answers with the property, which knows the element's kind.
        if (isTag(target.node, "textarea")) return std::wstring(L"textarea");
        if (isTag(target.node, "input") && (!value || value->empty())) return std::wstring(L"text");
    }
    if (!value) return std::nullopt;
    return wide(*value);
}

// Stores and records even when the value is unchanged. The tree changes before the patch is
// recorded.
void IHTMLElement::setAttribute(const std::wstring& name, const std::wstring& value) {
    const Target target = resolve(*this);
    if (!target) return;
    const std::string key = lowerName(name);
    const std::string text = wideToUtf8(value);
    putAttribute(target, key, text);
    recordAttribute(target, key, text);
}

void IHTMLElement::removeAttribute(const std::wstring& name) {
    const Target target = resolve(*this);
    if (!target) return;
    const std::string key = lowerName(name);
    // Removing an absent attribute records nothing, so a second removal sends no patch.
    if (findAttribute(target.node, key) == nullptr) return;
    putAttribute(target, key, std::nullopt);
    recordAttribute(target, key, std::nullopt);
}

std::wstring IHTMLElement::className() const { return getAttribute(L"class").value_or(std::wstring()); }

void IHTMLElement::setClassName(const std::wstring& className) { setAttribute(L"class", className); }

std::wstring IHTMLElement::innerText() const {
    const Target target = resolve(*this);
    return target ? wide(contentOf(target.node)) : std::wstring();
}

// The desktop gets the element's new contents as serialized markup, with the text escaped, in an
// Inner patch.
void IHTMLElement::setInnerText(const std::wstring& text) {
    const Target target = resolve(*this);
    if (!target) return;
    replaceWithText(target, wideToUtf8(text));
    if (target.state->recording) recordMarkup(target, HtmlPatch::Op::Inner, node_, target.state->desktopMarkup(target.node, false));
}

// Default options mean no node numbers, no URL rewriting and no <base>. This is the markup as the
// page's own script sees it.
std::wstring IHTMLElement::innerHTML() const {
    const Target target = resolve(*this);
    if (!target) return std::wstring();
    std::string out;
    detail::serializeChildren(out, target.node, {});
    return wide(out);
}

void IHTMLElement::setInnerHTML(const std::wstring& html) {
    const Target target = resolve(*this);
    if (!target) return;
    // The new nodes are numbered as they are parsed. The old children lose their numbers when they
    // are removed, so old handles to them stop resolving.
    std::vector<xmlNodePtr> nodes = target.state->parseFragment(wideToUtf8(html));
    removeChildren(target);
    for (xmlNodePtr node : nodes) xmlAddChild(target.node, node);
    target.state->treeChanged();
    // The desktop markup carries the new elements' numbers, so later patches can address them.
    if (target.state->recording) recordMarkup(target, HtmlPatch::Op::Inner, node_, target.state->desktopMarkup(target.node, false));
}

std::wstring IHTMLElement::outerHTML() const {
    const Target target = resolve(*this);
    if (!target) return std::wstring();
    std::string out;
    detail::serializeNode(out, target.node, {});
    return wide(out);
}

void IHTMLElement::setOuterHTML(const std::wstring& html) {
    const Target target = resolve(*this);
    // Refuses the root element and anything whose parent is no element, because there is no
    // element to place the new nodes in.
    if (!target || target.node->parent == nullptr || target.node->parent->type != XML_ELEMENT_NODE) return;
    std::vector<xmlNodePtr> nodes = target.state->parseFragment(wideToUtf8(html));
    // Taken before destroy, because inPage cannot answer once the element's number is forgotten.
    const bool shown = target.state->recording && target.state->inPage(node_);
    std::string markup;
    for (xmlNodePtr node : nodes) {
        // Written before it is linked: a text node that meets a text sibling merges into it.
        if (shown) markup += target.state->desktopMarkup(node, true);
        // Inserting each node just before the element keeps the parsed nodes in their order.
        xmlAddPrevSibling(target.node, node);
    }
    target.state->destroy(target.node);
    // Addressed by the old number, which the desktop still knows even though the state has
    // forgotten it.
    if (shown) recordMarkup(target, HtmlPatch::Op::Outer, node_, std::move(markup));
}

// The result depends on the element. A textarea gives its text, a select gives its chosen option's
// value, and an option gives its own value. Anything else gives its value attribute, or "".
std::wstring IHTMLElement::value() const {
    const Target target = resolve(*this);
    if (!target) return std::wstring();
    if (isTag(target.node, "textarea")) return wide(contentOf(target.node));
    if (isTag(target.node, "select")) {
        const std::vector<xmlNodePtr> options = optionsOf(target.node);
        const long selected = selectedOption(options);
        return selected >= 0 ? wide(optionValue(options[static_cast<std::size_t>(selected)])) : std::wstring();
    }
    if (isTag(target.node, "option")) return wide(optionValue(target.node));
    return wide(attributeText(target.node, "value").value_or(std::string()));
}

void IHTMLElement::setValue(const std::wstring& value) {
    const Target target = resolve(*this);
    if (!target) return;
    const std::string text = wideToUtf8(value);
    // A select takes the first option whose value equals `text`. With no match, nothing changes
    // and nothing is recorded.
    if (isTag(target.node, "select")) {
        const std::vector<xmlNodePtr> options = optionsOf(target.node);
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (optionValue(options[i]) == text) {
                selectOption(target, options, static_cast<long>(i));
                return;
            }
        }
        return;
    }
    if (isTag(target.node, "textarea")) {
        replaceWithText(target, text);
    } else {
        putAttribute(target, "value", text);
    }
    // One Value patch, even where the value attribute changed, so the desktop updates the live
    // value and not only the markup.
    recordValue(target, text);
}

// Only presence counts, so checked="false" still reads as checked.
bool IHTMLElement::checked() const {
    const Target target = resolve(*this);
    return target && findAttribute(target.node, "checked") != nullptr;
}

// Records a Checked patch on every call, even when the state is already as asked.
void IHTMLElement::setChecked(bool checked) {
    const Target target = resolve(*this);
    if (!target) return;
    putBareAttribute(target, "checked", checked);
    HtmlPatch patch;
    patch.node = node_;
    patch.op = HtmlPatch::Op::Checked;
    patch.checked = checked;
    target.state->record(std::move(patch));
}

long IHTMLElement::selectedIndex() const {
    const Target target = resolve(*this);
    if (!target || !isTag(target.node, "select")) return -1;
    return selectedOption(optionsOf(target.node));
}

void IHTMLElement::setSelectedIndex(long index) {
    const Target target = resolve(*this);
    if (!target || !isTag(target.node, "select")) return;
    const std::vector<xmlNodePtr> options = optionsOf(target.node);
    // Accepts -1, which clears every option, up to size-1. With three options, 3 or -2 are
    // ignored.
    if (index < -1 || index >= static_cast<long>(options.size())) return;
    selectOption(target, options, index);
}

bool IHTMLElement::disabled() const {
    const Target target = resolve(*this);
    return target && findAttribute(target.node, "disabled") != nullptr;
}

void IHTMLElement::setDisabled(bool disabled) {
    const Target target = resolve(*this);
    // Returns early when nothing changes, so no patch is sent.
    if (!target || this->disabled() == disabled) return;
    putBareAttribute(target, "disabled", disabled);
    // An empty string makes the desktop write a bare disabled="", and nullopt removes the
    // attribute.
    recordAttribute(target, "disabled", disabled ? std::optional<std::string>("") : std::nullopt);
}

std::wstring IHTMLElement::styleDisplay() const {
    const Target target = resolve(*this);
    if (!target) return std::wstring();
    std::string display;
    declarationsBesideDisplay(attributeText(target.node, "style").value_or(std::string()), &display);
    return wide(display);
}

// Keeps the other declarations in order and puts display last, joined by "; ". For example,
// "display:none;color:red" set to L"block" becomes "color:red; display: block". When nothing is
// left, the style attribute is removed and the removal is recorded.
void IHTMLElement::setStyleDisplay(const std::wstring& display) {
    const Target target = resolve(*this);
    if (!target) return;
    std::vector<std::string> declarations =
        declarationsBesideDisplay(attributeText(target.node, "style").value_or(std::string()), nullptr);
    if (!display.empty()) declarations.push_back("display: " + wideToUtf8(display));
    std::optional<std::string> style;
    for (const std::string& declaration : declarations) style = (style ? *style + "; " : std::string()) + declaration;
    putAttribute(target, "style", style);
    recordAttribute(target, "style", style);
}

IHTMLElement IHTMLElement::parentElement() const {
    const Target target = resolve(*this);
    // The root element's parent is the document node, so the root gives an empty handle.
    if (!target || target.node->parent == nullptr || target.node->parent->type != XML_ELEMENT_NODE) return IHTMLElement();
    return IHTMLElement(document_, target.state->numberOf(target.node->parent));
}

std::vector<IHTMLElement> IHTMLElement::children() const {
    std::vector<IHTMLElement> elements;
    const Target target = resolve(*this);
    if (!target) return elements;
    for (xmlNodePtr child = target.node->children; child != nullptr; child = child->next) {
        // Only element children become handles; text and comments are skipped.
        if (child->type == XML_ELEMENT_NODE) elements.emplace_back(document_, target.state->numberOf(child));
    }
    return elements;
}

void IHTMLElement::appendChild(const IHTMLElement& child) {
    const Target target = resolve(*this);
    const Target moved = resolve(child);
    // Both handles must resolve within the same document state.
    if (!target || !moved || moved.state != target.state) return;
    // An element cannot go inside itself.
    for (xmlNodePtr node = target.node; node != nullptr; node = node->parent) {
        if (node == moved.node) return;
    }
    if (moved.node->parent != nullptr) {
        // The Remove is recorded while the element is still in its old place, because once it is
        // unlinked the state could no longer say it was shown.
        if (target.state->inPage(child.nodeId())) {
            HtmlPatch patch;
            patch.node = child.nodeId();
            patch.op = HtmlPatch::Op::Remove;
            target.state->record(std::move(patch));
        }
        xmlUnlinkNode(moved.node);
    }
    xmlAddChild(target.node, moved.node);
    target.state->treeChanged();
    // The whole new contents of the target go to the desktop, including the moved element with its
    // numbers.
    if (target.state->recording) recordMarkup(target, HtmlPatch::Op::Inner, node_, target.state->desktopMarkup(target.node, false));
}

void IHTMLElement::removeNode() {
    const Target target = resolve(*this);
    // The root element is never removed.
    if (!target || target.node == xmlDocGetRootElement(target.node->doc)) return;
    const bool shown = target.state->inPage(node_);
    target.state->destroy(target.node);
    if (!shown) return;
    HtmlPatch patch;
    patch.node = node_;
    patch.op = HtmlPatch::Op::Remove;
    target.state->record(std::move(patch));
}

}  // namespace os
