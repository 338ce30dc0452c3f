#pragma once
// The agent's texts that are markup by contract (a notification's title and body, a behaviour
// characteristic's name) keep their formatting on the way into a page, and nothing else: no script,
// no image or frame that loads something, no element that looks like one of the dialog's own
// buttons to its event map.
#include <string>

namespace tray {

// `markup` parsed as HTML and written again with only the formatting elements (b, i, p, span,
// font, tables, lists ...) and their formatting attributes; the elements of a script, style or
// form control go with their content, any other element leaves its content in its place. Links
// keep an http or https address only: an a element's href, and the agent's link spans
// (id "mirel_custom_link" with customHRef, id "mirel_navigation_link" with navigationHRef).
// Texts and attribute values are escaped.
std::wstring formattingOnly(const std::wstring& markup);

}  // namespace tray
