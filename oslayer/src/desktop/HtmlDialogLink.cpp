#include "desktop/HtmlDialogLink.h"

#include "base/DesktopEntry.h"
#include "desktop/DesktopLink.h"

namespace os::detail {

void HtmlDialogLink::send(HWND window, const nlohmann::json& message) {
    protocol::DialogMessageNotice notice;
    notice.window = wireWindow(window);
    notice.json = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The desktop ends a connection that sends more; the page stays unseen rather than cutting the
    // process's windows off their desktop.
    if (notice.json.size() > protocol::MAX_DIALOG_MESSAGE_BYTES) return;
    noticeDesktop(protocol::requestMessage(notice), true);
}

std::string HtmlDialogLink::resourcePrefix(HWND) { return RESOURCE_PREFIX; }

void dispatchDialogInput(const protocol::DialogInputFrame& frame) {
    const nlohmann::json action = nlohmann::json::parse(frame.json, nullptr, false);
    protocol::DialogInput input;
    std::string problem;
    if (action.is_discarded() || !protocol::readDialogInput(action, input, problem) || input.window != frame.window) return;
    deliverHtmlDialogInput(input);
}

}  // namespace os::detail
