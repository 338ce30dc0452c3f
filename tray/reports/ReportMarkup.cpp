/*
 * Builds the spans that show a name with its path as tool tip, and makeNamePairHtml chooses
 * between one such span and the two-name message holding two of them.
 */
#include "reports/ReportMarkup.h"

#include "foundation/HtmlMarkup.h"
#include "foundation/TextShapes.h"
#include "foundation/TrayMessageIds.h"
#include "foundation/TrayTexts.h"

namespace tray {

std::wstring makeTitledSpanHtml(const std::wstring& title, const std::wstring& text) {
    // The title is shortened and broken into lines before escaping, so any text those steps add is
    // escaped too.
    return L"<span title=\"" + escapeHtml(breakLongText(abbreviateText(title)), false) + L"\">" +
           escapeHtml(text, false) + L"</span>";
}

std::wstring makeNamePairHtml(const std::wstring& leadPath, const std::wstring& path, const std::wstring& leadName,
                              const std::wstring& name) {
    // A lead name without its lead path, or the reverse, falls back to the item's span alone.
    if (leadName.empty() || leadPath.empty()) return makeTitledSpanHtml(path, name);
    return formatMessageText(MSG_TWO_NAMES, {makeTitledSpanHtml(leadPath, leadName), makeTitledSpanHtml(path, name)});
}

}  // namespace tray
