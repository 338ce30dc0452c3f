/*
 * Holds a page parsed by libxml2 and gives each element a number kept in its _private field and in
 * the nodes map. adopt numbers new trees, forget drops their numbers, and destroy also frees them.
 * Lookups by id or name use an index rebuilt only after adopt or forget. Changes become patches
 * only while recording is on, and the first patch of a batch calls onFirstPatch. Fragments are
 * parsed with the page's dictionary, so their nodes can move into the page.
 */
#include "html/HtmlDocumentState.h"

#include <libxml/HTMLparser.h>

#include <cstdint>
#include <cstring>

#include "html/HtmlSerializer.h"

namespace os::detail {

namespace {

// No network, and the parser's complaints about broken markup are not the program's output: it
// repairs what it can, as a browser does.
constexpr int PARSE_OPTIONS = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

// Fragments are parsed as the body of a page of their own, so that leading text or inline
// elements get no implied paragraph.
constexpr char FRAGMENT_START[] = "<!DOCTYPE html><html><body>";
constexpr char FRAGMENT_END[] = "</body></html>";

// The first direct child element with exactly this name, or null.
xmlNodePtr childElement(xmlNodePtr parent, const char* name) {
    for (xmlNodePtr child = parent != nullptr ? parent->children : nullptr; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0) {
            return child;
        }
    }
    return nullptr;
}

// Visits every element of `tree` (itself first) in document order.
template <class Visit>
void forEachElement(xmlNodePtr tree, Visit visit) {
    // Walks without recursion and goes down only into elements. It climbs parents until it finds a
    // next sibling, and stops on reaching tree again, so tree's own siblings are never visited.
    xmlNodePtr node = tree;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != tree && node->next == nullptr) node = node->parent;
        if (node == tree) return;
        node = node->next;
    }
}

void indexAttribute(std::unordered_map<std::string, xmlNodePtr>& index, xmlNodePtr element, const char* name) {
    xmlAttrPtr attribute = xmlHasProp(element, reinterpret_cast<const xmlChar*>(name));
    if (attribute == nullptr || attribute->children == nullptr) return;
    // The attribute's text children joined into one string, which is freed once copied into the
    // key.
    xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
    // emplace keeps the first element with a value, so a duplicated id or name finds the earliest
    // one in document order.
    if (value != nullptr) index.emplace(reinterpret_cast<const char*>(value), element);
    xmlFree(value);
}

}  // namespace

HtmlDocumentState::HtmlDocumentState(const std::string& utf8Html, HtmlNodeId firstNodeId) : nextId(firstNodeId) {
    doc = htmlReadMemory(utf8Html.data(), static_cast<int>(utf8Html.size()), nullptr, "UTF-8", PARSE_OPTIONS);
    if (doc == nullptr) {
        // Nothing the parser could read (an empty page): an empty page.
        const std::string empty = "<html><body></body></html>";
        doc = htmlReadMemory(empty.data(), static_cast<int>(empty.size()), nullptr, "UTF-8", PARSE_OPTIONS);
    }
    // Numbers every element of the page, counting up from firstNodeId.
    adopt(xmlDocGetRootElement(doc));
}

HtmlDocumentState::~HtmlDocumentState() {
    // Elements made and never placed in the page are freed with it.
    std::vector<xmlNodePtr> unplaced;
    for (const auto& entry : nodes) {
        // Only the root of an unplaced tree has no parent; its descendants are freed with it, and
        // the placed ones go with xmlFreeDoc.
        if (entry.second->parent == nullptr) unplaced.push_back(entry.second);
    }
    for (xmlNodePtr node : unplaced) xmlFreeNode(node);
    xmlFreeDoc(doc);
}

xmlNodePtr HtmlDocumentState::find(HtmlNodeId node) const {
    const auto found = nodes.find(node);
    return found != nodes.end() ? found->second : nullptr;
}

HtmlNodeId HtmlDocumentState::numberOf(xmlNodePtr element) const {
    // An element never adopted, or forgotten, has a null _private and so gives 0.
    return static_cast<HtmlNodeId>(reinterpret_cast<std::uintptr_t>(element->_private));
}

void HtmlDocumentState::adopt(xmlNodePtr tree) {
    if (tree == nullptr) return;
    forEachElement(tree, [this](xmlNodePtr element) {
        // An element that already has a number keeps it, so adopting a tree again numbers only its
        // new elements.
        if (element->_private != nullptr) return;
        const HtmlNodeId number = nextId++;
        element->_private = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
        nodes.emplace(number, element);
    });
    // The index of ids and names is rebuilt at the next lookup.
    indexValid = false;
}

void HtmlDocumentState::forget(xmlNodePtr tree) {
    if (tree == nullptr) return;
    forEachElement(tree, [this](xmlNodePtr element) {
        nodes.erase(numberOf(element));
        element->_private = nullptr;
    });
    indexValid = false;
}

void HtmlDocumentState::destroy(xmlNodePtr tree) {
    // Unlinked first, so the page no longer reaches the nodes that are freed.
    xmlUnlinkNode(tree);
    forget(tree);
    xmlFreeNode(tree);
}

xmlNodePtr HtmlDocumentState::firstWithIdOrName(const std::string& idOrName) {
    if (!indexValid) {
        firstById.clear();
        firstByName.clear();
        forEachElement(xmlDocGetRootElement(doc), [this](xmlNodePtr element) {
            indexAttribute(firstById, element, "id");
            indexAttribute(firstByName, element, "name");
        });
        indexValid = true;
    }
    auto found = firstById.find(idOrName);
    if (found != firstById.end()) return found->second;
    found = firstByName.find(idOrName);
    return found != firstByName.end() ? found->second : nullptr;
}

std::vector<xmlNodePtr> HtmlDocumentState::parseFragment(const std::string& html) {
    std::string page;
    // sizeof counts each terminating zero, so this reserves two bytes more than needed.
    page.reserve(sizeof FRAGMENT_START + html.size() + sizeof FRAGMENT_END);
    page += FRAGMENT_START;
    page += html;
    page += FRAGMENT_END;
    // The fragment shares the page's dictionary of names, so its nodes can move into the page.
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    std::vector<xmlNodePtr> top;
    if (context == nullptr) return top;
    // The context's own dictionary is freed and the page's shared with a reference added, so
    // freeing the context leaves the page's dictionary alive.
    if (doc->dict != nullptr) {
        xmlDictFree(context->dict);
        context->dict = doc->dict;
        xmlDictReference(context->dict);
    }
    xmlDocPtr fragment =
        htmlCtxtReadMemory(context, page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", PARSE_OPTIONS);
    htmlFreeParserCtxt(context);
    if (fragment == nullptr) return top;
    xmlNodePtr body = childElement(xmlDocGetRootElement(fragment), "body");
    // Moves body's top-level nodes out one at a time, in order, until body is empty; each is
    // rehomed to the page and numbered.
    while (body != nullptr && body->children != nullptr) {
        xmlNodePtr node = body->children;
        xmlUnlinkNode(node);
        xmlSetTreeDoc(node, doc);
        adopt(node);
        top.push_back(node);
    }
    xmlFreeDoc(fragment);
    return top;
}

bool HtmlDocumentState::inPage(HtmlNodeId number) const {
    xmlNodePtr node = find(number);
    if (node == nullptr) return false;
    while (node->parent != nullptr) node = node->parent;
    // True only when the topmost ancestor is the document itself; unplaced and removed elements
    // give false.
    return node == reinterpret_cast<xmlNodePtr>(doc);
}

void HtmlDocumentState::record(HtmlPatch patch) {
    if (!recording) return;
    // Remove and Outer patches are kept even when the node is no longer in the page; every other
    // kind only for nodes in it.
    if (patch.op != HtmlPatch::Op::Remove && patch.op != HtmlPatch::Op::Outer && !inPage(patch.node)) return;
    patches.push_back(std::move(patch));
    if (patches.size() == 1 && onFirstPatch) onFirstPatch();
}

// The node's markup, with itself when outer is true or only its children when false, carrying node
// numbers and rewritten resource addresses.
std::string HtmlDocumentState::desktopMarkup(xmlNodePtr node, bool outer) const {
    SerializeOptions options;
    options.numbers = this;
    options.rewriteUrls = rewriteUrls ? &rewriteUrls : nullptr;
    std::string out;
    if (outer) {
        serializeNode(out, node, options);
    } else {
        serializeChildren(out, node, options);
    }
    return out;
}

}  // namespace os::detail
