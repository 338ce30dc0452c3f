#pragma once
// XPath 1.0 over a parsed document, with the prefix "ns" bound to the document's namespace.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UI/XmlDocument.h"

struct _xmlXPathContext;

namespace vq {

class XPathQuery {
public:
    static constexpr const char* NAMESPACE_PREFIX = "ns";

    // Queries `document` (which must outlive the query) with "ns" bound to `namespaceUri`.
    XPathQuery(const XmlDocument& document, const std::wstring& namespaceUri);
    ~XPathQuery();
    XPathQuery(const XPathQuery&) = delete;
    XPathQuery& operator=(const XPathQuery&) = delete;

    // Each call evaluates `expression` with `context` as its context node (the document when
    // null) and throws vq::BaseError when the expression cannot be compiled or evaluated.

    // The nodes of a node-set expression, in document order.
    std::vector<_xmlNode*> nodes(const std::wstring& expression, _xmlNode* context = nullptr) const;
    // The expression's value as an XPath string.
    std::wstring text(const std::wstring& expression, _xmlNode* context = nullptr) const;
    // The expression's value as an XPath number (NaN for text that is not a number).
    double number(const std::wstring& expression, _xmlNode* context = nullptr) const;
    // number() as an integer: see toInt32.
    std::int32_t integer(const std::wstring& expression, _xmlNode* context = nullptr) const;

    // The text of the first element at the relative `path` below `node`, white space collapsed
    // ("" when there is none), and that text as an integer (see toInt32).
    std::wstring childText(_xmlNode* node, const std::wstring& path) const;
    std::int32_t childInteger(_xmlNode* node, const std::wstring& path) const;

    // An XPath number as the configuration readers keep it: truncated toward zero, of which the low
    // 32 bits are kept. Text that is no number (NaN), infinities and numbers beyond the 64-bit range
    // give 0.
    static std::int32_t toInt32(double value);

private:
    struct Result;
    Result evaluate(const std::wstring& expression, _xmlNode* context) const;

    std::unique_ptr<_xmlXPathContext, void (*)(_xmlXPathContext*)> context_;
};

}  // namespace vq
