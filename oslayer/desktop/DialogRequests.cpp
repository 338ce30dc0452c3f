#include "DialogRequests.h"

#include "DesktopLog.h"
#include "protocol/HtmlDialogMessages.h"

namespace os::desktop {

using nlohmann::json;
using protocol::ProtocolError;

namespace {

// A page or patch as the browsers expect it, its window named as the session's state names it (the
// browsers find the page's window by that name); the browser view checks the patches' fields again
// as it applies them.
void checkDialogMessage(const json& message, protocol::WireWindow window) {
    if (!message.is_object()) throw ProtocolError("a dialog message that is not a JSON object");
    const std::string type = message.contains("type") && message["type"].is_string() ? message["type"].get<std::string>() : "";
    if (type != "dialog.document" && type != "dialog.patch") throw ProtocolError("a dialog message of no known type");
    if (!message.contains("window") || message["window"] != windowText(window))
        throw ProtocolError("a dialog message for another window");
    if (!message.contains("seq") || !message["seq"].is_number_integer() || message["seq"].get<std::int64_t>() < 1)
        throw ProtocolError("a dialog message without its number");
    if (type == "dialog.document" && !(message.contains("html") && message["html"].is_string()))
        throw ProtocolError("a dialog page without its markup");
    if (type == "dialog.patch" && !(message.contains("patches") && message["patches"].is_array()))
        throw ProtocolError("a dialog patch without its changes");
}

}  // namespace

void addDialogRequests(RequestRouter& router, SessionState& state) {
    router.add<protocol::DialogMessageNotice>([&state](ClientConnection& client, protocol::DialogMessageNotice& notice) {
        // A process shows pages of its own windows only.
        if (protocol::ownerOfWindow(notice.window) != client.pid() || (notice.window & 0xFFFFFFFFu) == 0)
            throw ProtocolError("a window that is not the sender's");
        if (notice.json.size() > protocol::MAX_DIALOG_MESSAGE_BYTES) throw ProtocolError("a dialog message too long");
        const json message = json::parse(notice.json, nullptr, false);
        checkDialogMessage(message, notice.window);
        // The window's announcement goes first on the same connection; a page of a window that
        // is gone meanwhile is of no use to anyone.
        if (!state.dialogMessage(notice.window, message, notice.json.size()))
            logLine("a dialog page of " + windowText(notice.window) + ", which is not in the session, passed over");
    });
}

}  // namespace os::desktop
