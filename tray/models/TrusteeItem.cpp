/*
 * Builds the details markup of an allowed row from the item's name and lower-case path.
 */
#include "models/TrusteeItem.h"

#include "foundation/HtmlMarkup.h"
#include "models/ListMessageIds.h"
#include "foundation/TextShapes.h"
#include "foundation/TrayTexts.h"
#include "foundation/UrlEncoding.h"

namespace tray {

void TrusteeItem::BuildDetailsHtml(std::wstring& out) const {
    // Assigns rather than appends, so whatever out held before is dropped.
    out = L"<div style=\"padding:6px;\">" + loadMessageText(MSG_DETAILS_HEADING);
    out += L"<span style=\"cursor:pointer; text-decoration: underline;\" id=\"mirel_custom_link\" customHRef=";
    // The name goes into the link's customHRef through formatUrlWithEncodedText; the title carries
    // the broken, escaped path, the visible text the escaped name.
    out += formatUrlWithEncodedText(GetName());
    out += L" title=\"";
    out += escapeHtml(breakLongText(GetPath()), false);
    out += L"\">";
    out += escapeHtml(GetName(), false);
    out += L"</span></div>";
}

}  // namespace tray
