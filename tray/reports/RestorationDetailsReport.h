#pragma once
// The restoration-details report: what the agent put back of a quarantined item and what failed,
// as the HTML fragment the restoration-finished dialog shows in its page element "details_html".
#include <string>

namespace tray {

// The namespace of the agent's restoration documents; only elements in it are read.
constexpr const wchar_t* RESTORATION_DETAILS_NAMESPACE_PATH = L"/xmldoc/schema/agent/RestorationDetails.xsd";

// Appends to `detailsHtml` the statistics line, then one block per kind of log entry in a fixed
// order, each a heading message with the block's entries as its insert. Every text of the document
// is escaped. An empty document changes nothing. A document the parser refuses (warnings
// included) or a failed query writes one tray-log line and leaves `detailsHtml` holding message
// MSG_NOT_AVAILABLE alone. The document is parsed as UTF-8 with network access and external
// entities off.
void buildRestorationDetailsHtml(const std::wstring& restorationXml, std::wstring& detailsHtml);

}  // namespace tray
