/*
 * Runs XPath expressions against a parsed document through libxml2. The constructor makes one
 * evaluation context for the document and binds NAMESPACE_PREFIX to the given namespace URI, so
 * expressions address elements through that prefix. evaluate compiles and runs an expression while
 * libxml2's messages are collected, and nodes, text, number and integer convert its result. The
 * child helpers wrap a relative path in normalize-space. Before every run, evaluate writes the
 * current node of the one shared context.
 */
#include "UI/XPathQuery.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cmath>

#include "XmlMessages.h"
#include "utility/BaseError.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

// Any double in [-2^63, 2^63) fits an int64, so the cast in toInt32 stays defined.
constexpr double INT64_LIMIT = 9223372036854775808.0;  // 2^63

const xmlChar* xml(const std::string& utf8) { return reinterpret_cast<const xmlChar*>(utf8.c_str()); }

// normalize-space turns the result into a string and trims and collapses its whitespace: a child
// holding "  12 " gives "12".
std::wstring childExpression(const std::wstring& path) { return L"normalize-space(./" + path + L")"; }

}  // namespace

struct XPathQuery::Result {
    // Owns the evaluated object and frees it with xmlXPathFreeObject when the Result goes out of
    // scope.
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> object{nullptr, xmlXPathFreeObject};
};

XPathQuery::XPathQuery(const XmlDocument& document, const std::wstring& namespaceUri)
    : context_(xmlXPathNewContext(document.get()), xmlXPathFreeContext) {
    if (!context_) throw BaseError(L"XPath context could not be created.");
    if (xmlXPathRegisterNs(context_.get(), xml(NAMESPACE_PREFIX), xml(wideToUtf8(namespaceUri))) != 0)
        throw BaseError(L"XPath namespace could not be bound.");
}

XPathQuery::~XPathQuery() = default;

XPathQuery::Result XPathQuery::evaluate(const std::wstring& expression, _xmlNode* context) const {
    XmlMessages messages;
    std::unique_ptr<xmlXPathCompExpr, void (*)(xmlXPathCompExprPtr)> compiled(
        xmlXPathCtxtCompile(context_.get(), xml(wideToUtf8(expression))), xmlXPathFreeCompExpr);
    Result result;
    if (compiled) {
        // With no node given, evaluation starts from the document itself.
        context_->node = context != nullptr ? context : reinterpret_cast<xmlNodePtr>(context_->doc);
        result.object.reset(xmlXPathCompiledEval(compiled.get(), context_.get()));
    }
    // A compile failure leaves the object null as well, so both failures throw here with the
    // collected libxml2 messages.
    if (!result.object) throw BaseError(L"XPath expression failed: " + expression + L"\n" + messages.text());
    return result;
}

std::vector<_xmlNode*> XPathQuery::nodes(const std::wstring& expression, _xmlNode* context) const {
    Result result = evaluate(expression, context);
    if (result.object->type != XPATH_NODESET) throw BaseError(L"XPath expression is not a node set: " + expression);
    std::vector<_xmlNode*> found;
    xmlNodeSetPtr set = result.object->nodesetval;
    if (set == nullptr) return found;
    // Sorts the set into document order; a missing node set gives an empty vector and no error.
    xmlXPathNodeSetSort(set);
    found.assign(set->nodeTab, set->nodeTab + set->nodeNr);
    return found;
}

std::wstring XPathQuery::text(const std::wstring& expression, _xmlNode* context) const {
    Result result = evaluate(expression, context);
    // Converts any result type by XPath's string rules; the returned buffer is freed once it has
    // been converted.
    xmlChar* value = xmlXPathCastToString(result.object.get());
    if (value == nullptr) throw BaseError(L"XPath value is not a text: " + expression);
    std::wstring text = utf8ToWide(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

double XPathQuery::number(const std::wstring& expression, _xmlNode* context) const {
    // Follows XPath's number rules, so text that is not a number gives NaN, which integer turns
    // into 0.
    return xmlXPathCastToNumber(evaluate(expression, context).object.get());
}

std::int32_t XPathQuery::integer(const std::wstring& expression, _xmlNode* context) const {
    return toInt32(number(expression, context));
}

std::wstring XPathQuery::childText(_xmlNode* node, const std::wstring& path) const {
    return text(childExpression(path), node);
}

std::int32_t XPathQuery::childInteger(_xmlNode* node, const std::wstring& path) const {
    return integer(childExpression(path), node);
}

// Truncates toward zero and keeps the low 32 bits of the 64-bit value. NaN, infinities and values
// outside the int64 range give 0. Examples: -1.7 gives -1, and 4294967297.0 gives 1.
std::int32_t XPathQuery::toInt32(double value) {
    if (!std::isfinite(value)) return 0;
    double truncated = std::trunc(value);
    if (truncated < -INT64_LIMIT || truncated >= INT64_LIMIT) return 0;
    auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(truncated));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(whole));
}

}  // namespace vq
