#pragma once
// A parsed XML document: a configuration file or a report of the agent. The parser runs with validation, network
// access and external entities off, and it is strict: every message it gives, warnings included,
// fails the parse.
#include <memory>
#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace vq {

class XmlDocument {
public:
    // Parses a document given as UTF-8 bytes, whatever its own encoding declaration says. Throws
    // vq::BaseError whose text is every message of the parser, one after the other.
    static XmlDocument parseUtf8(const std::string& bytes);

    XmlDocument(XmlDocument&&) noexcept = default;
    XmlDocument& operator=(XmlDocument&&) noexcept = default;
    ~XmlDocument();

    _xmlDoc* get() const { return document_.get(); }
    // The root element; null for a document without one.
    _xmlNode* rootElement() const;
    // The root element's attribute without a namespace; the empty text when it has none.
    std::wstring rootAttribute(const char* name) const;

private:
    struct Free {
        void operator()(_xmlDoc* document) const;
    };
    explicit XmlDocument(_xmlDoc* document);

    std::unique_ptr<_xmlDoc, Free> document_;
};

}  // namespace vq
