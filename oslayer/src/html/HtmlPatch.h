#pragma once
// One change of a shown page, as the host tells the desktop of it (protocol/HtmlDialogMessages.h):
// addressed by the element's number, never by a difference of trees.
#include "protocol/HtmlDialogMessages.h"

namespace os::detail {

using HtmlPatch = protocol::DialogPatch;

}  // namespace os::detail
