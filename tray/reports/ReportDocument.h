#pragma once
// A report document of the agent parsed for its renderer, with XPath queries in the report's
// namespace under the prefix "ns".
#include <exception>
#include <string>

#include "UI/XPathQuery.h"
#include "UI/XmlDocument.h"

namespace tray {

class ReportDocument {
public:
    // Parses the report (as UTF-8, whatever it declares; network access and external entities off)
    // and binds "ns" to the namespace of the agent's schema at `namespacePath`. Throws
    // vq::BaseError with the parser's messages when it gives any, warnings included.
    ReportDocument(const std::wstring& text, const wchar_t* namespacePath);

    const vq::XPathQuery& query() const { return query_; }

private:
    vq::XmlDocument document_;
    vq::XPathQuery query_;
};

// What the tray log says of a report that could not be rendered, as one line: the parser's messages
// or the failed query's text.
std::wstring reportFailureText(const std::exception& error);

}  // namespace tray
