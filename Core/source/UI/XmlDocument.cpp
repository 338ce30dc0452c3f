#include "UI/XmlDocument.h"

#include <libxml/parser.h>

#include <climits>
#include <mutex>

#include "XmlMessages.h"
#include "utility/BaseError.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

// No validation, no network, no DTD loading and no entity substitution; the bytes are UTF-8
// whatever the document declares.
constexpr int PARSE_OPTIONS = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;
constexpr const char* DOCUMENT_ENCODING = "UTF-8";
constexpr const char* DOCUMENT_URL = "configuration.xml";

// The configuration files are installed data in a folder that more than administrators may write
// to: a document must never make the process read another file or a network address.
xmlParserInputPtr refuseExternalEntity(const char* url, const char*, xmlParserCtxtPtr) {
    XmlMessages::addToCurrent(L"external entity refused: " + utf8ToWide(url != nullptr ? url : "(none)") + L"\n");
    return nullptr;
}

void refuseExternalEntitiesOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
    });
}

}  // namespace

void XmlDocument::Free::operator()(_xmlDoc* document) const { xmlFreeDoc(document); }

XmlDocument::XmlDocument(_xmlDoc* document) : document_(document) {}

XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::parseUtf8(const std::string& bytes) {
    refuseExternalEntitiesOnce();
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw BaseError(L"The document is too large.");
    XmlMessages messages;
    XmlDocument document(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), DOCUMENT_URL, DOCUMENT_ENCODING,
                                       PARSE_OPTIONS));
    if (!messages.empty()) throw BaseError(messages.text());
    if (!document.get()) throw BaseError(L"The document could not be parsed.");
    return document;
}

_xmlNode* XmlDocument::rootElement() const { return xmlDocGetRootElement(document_.get()); }

std::wstring XmlDocument::rootAttribute(const char* name) const {
    xmlNodePtr root = rootElement();
    if (root == nullptr) return std::wstring();
    xmlChar* value = xmlGetNoNsProp(root, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::wstring();
    std::wstring text = utf8ToWide(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

}  // namespace vq
