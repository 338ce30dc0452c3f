#pragma once
// What a document (os/HtmlDocument.h) keeps behind its handles: the libxml2 tree, the number of
// every element, the lookup by id and name, and the changes recorded for the desktop.
#include <libxml/tree.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/HtmlPatch.h"
#include "os/HtmlDocument.h"

namespace os::detail {

// Turns the resource URLs in one attribute value into the desktop's addresses.
using UrlRewriter = std::function<std::string(const std::string& attributeValue)>;

struct HtmlDocumentState {
    HtmlDocumentState(const std::string& utf8Html, HtmlNodeId firstNodeId);
    ~HtmlDocumentState();
    HtmlDocumentState(const HtmlDocumentState&) = delete;
    HtmlDocumentState& operator=(const HtmlDocumentState&) = delete;

    // The element of a number; null when it has left the document.
    xmlNodePtr find(HtmlNodeId node) const;
    HtmlNodeId numberOf(xmlNodePtr element) const;

    // Numbers every element of `tree` that has none; forgets every element of it.
    void adopt(xmlNodePtr tree);
    void forget(xmlNodePtr tree);
    // Unlinks `tree`, forgets it and frees it.
    void destroy(xmlNodePtr tree);
    // The lookup by id and name is rebuilt on its next use.
    void treeChanged() { indexValid = false; }
    xmlNodePtr firstWithIdOrName(const std::string& idOrName);

    // Parses `html` as the contents of an element and returns its top nodes, numbered, in this
    // document but not yet linked anywhere.
    std::vector<xmlNodePtr> parseFragment(const std::string& html);

    // Whether the element is in the page (not made and left outside it, nor removed).
    bool inPage(HtmlNodeId node) const;
    // A change the desktop must hear of; kept only while recording, and only for an element in
    // the page (a removal or replacement is recorded by its caller while the element still is).
    void record(HtmlPatch patch);
    // The markup the desktop gets for `node` (with node numbers and rewritten resource URLs).
    std::string desktopMarkup(xmlNodePtr node, bool outer) const;

    xmlDocPtr doc = nullptr;
    HtmlNodeId nextId;
    std::unordered_map<HtmlNodeId, xmlNodePtr> nodes;

    bool indexValid = false;
    std::unordered_map<std::string, xmlNodePtr> firstById;
    std::unordered_map<std::string, xmlNodePtr> firstByName;

    bool recording = false;
    std::vector<HtmlPatch> patches;
    std::function<void()> onFirstPatch;  // the host flushes once the current message is done
    UrlRewriter rewriteUrls;
};

}  // namespace os::detail
