#pragma once
// The layer's own HTML serializer (see os/HtmlDocument.h for the form it writes). For the desktop
// it also writes each element's number as data-vq-node, passes attribute values through the
// resource URL rewriter and puts a <base> at the head of a whole page.
#include <libxml/tree.h>

#include <string>

#include "html/HtmlDocumentState.h"

namespace os::detail {

struct SerializeOptions {
    const HtmlDocumentState* numbers = nullptr;  // writes data-vq-node when set
    const UrlRewriter* rewriteUrls = nullptr;
    std::string baseHref;                        // a whole page's <base>; none when empty
};

void serializeNode(std::string& out, xmlNodePtr node, const SerializeOptions& options);
void serializeChildren(std::string& out, xmlNodePtr node, const SerializeOptions& options);
// "<!DOCTYPE html>" and the page.
std::string serializeDocument(xmlDocPtr doc, const SerializeOptions& options);

// Elements that never have contents (no end tag is written).
bool isVoidElement(const xmlChar* name);

}  // namespace os::detail
