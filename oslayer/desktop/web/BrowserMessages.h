#pragma once
// What a browser sends over its WebSocket, taken as text: checked field by field before anything of
// it is used or kept, acted on through the session, and answered. A browser's page is a peer like
// any other: a text of any shape gets an answer, and nothing it sends ends the desktop or grows it
// without bound.
#include <optional>
#include <string>

#include "DialogPages.h"
#include "SessionView.h"

namespace os::desktop::web {

// JSON as the browsers get it; text that is not valid UTF-8 (a title may hold anything) is replaced.
std::string dumpJson(const nlohmann::json& value);

// The answer to a browser's message: {"type":"result","action":<its name>,"result":<result>}.
std::string resultMessage(const std::string& action, const nlohmann::json& result);

struct BrowserAnswers {
    // resultMessage of the action's name ("" when it has none) and {"ok"...} or {"error":"..."}
    std::string reply;
    // What the other browsers (and later ones) are to show too: the person's input values.
    std::optional<std::string> forOthers;
    // Why the text was refused, for the desktop's log; none when it was taken.
    std::optional<std::string> refusal;
};

class BrowserMessages {
public:
    // Both must outlive this.
    BrowserMessages(SessionView& session, DialogPages& dialogs);

    // Throws only for a fault of the desktop's own (the caller refuses the message then).
    BrowserAnswers take(const std::string& text);

private:
    SessionView& session_;
    DialogPages& dialogs_;
};

}  // namespace os::desktop::web
