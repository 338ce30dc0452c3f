/*
 * Keeps the message boxes that processes open and turns them into the desktop's state. open checks
 * each request and stores it in an OpenRequests list. snapshot lists each box with its buttons by
 * name. answer maps a button name back to its result value and ends the box, telling its process.
 * The name table below joins the two directions.
 */
#include "MessageBoxes.h"

#include <algorithm>

#include "ShellJson.h"
#include "os/Errors.h"
#include "os/Windows.h"

namespace os::desktop {

namespace {

struct ButtonName {
    int result;
    const char* name;
};
constexpr ButtonName BUTTON_NAMES[] = {{IDOK, "ok"},         {IDCANCEL, "cancel"}, {IDABORT, "abort"}, {IDRETRY, "retry"},
                                       {IDIGNORE, "ignore"}, {IDYES, "yes"},       {IDNO, "no"}};

// A result that is not in the table gets an empty name.
const char* buttonName(int result) {
    for (const ButtonName& button : BUTTON_NAMES)
        if (button.result == result) return button.name;
    return "";
}

const char* iconName(int icon) {
    // Only these four icon values get a name; any other value, including no icon, shows as "none".
    switch (static_cast<UINT>(icon)) {
        case MB_ICONHAND: return "error";
        case MB_ICONEXCLAMATION: return "warning";
        case MB_ICONQUESTION: return "question";
        case MB_ICONASTERISK: return "information";
        default: return "none";
    }
}

}  // namespace

DWORD MessageBoxes::open(ClientId client, const protocol::MessageBoxOpenRequest& request) {
    Box box;
    // The request is checked before admit, so a bad style or text gives 87 even when the process
    // already holds the most boxes.
    if (!protocol::readMessageBoxStyle(request.type, box.style) || request.caption.size() > MAX_BOX_TEXT ||
        request.text.size() > MAX_BOX_TEXT) {
        return ERROR_INVALID_PARAMETER;
    }
    // admit refuses a token the process already has open (87), or a 65th box while 64 are open
    // (8).
    if (DWORD refused = boxes_.admit(client, request.token, MAX_BOXES_PER_CLIENT)) return refused;
    box.client = client;
    box.request = request;
    boxes_.add(std::move(box));
    return 0;
}

void MessageBoxes::close(ClientId client, std::uint64_t token) { boxes_.close(client, token); }

void MessageBoxes::forgetClient(ClientId client) { boxes_.forgetClient(client); }

nlohmann::json MessageBoxes::snapshot() const {
    nlohmann::json open = nlohmann::json::array();
    for (const Box& box : boxes_) {
        nlohmann::json buttons = nlohmann::json::array();
        for (int button : box.style.buttons) buttons.push_back(buttonName(button));
        open.push_back({{"id", box.id},
                        {"owner", box.request.owner == 0 ? nlohmann::json(nullptr)
                                                         : nlohmann::json(windowText(box.request.owner))},
                        {"caption", utf8(box.request.caption)},
                        {"text", utf8(box.request.text)},
                        {"icon", iconName(box.style.icon)},
                        {"buttons", buttons},
                        {"defaultButton", box.style.defaultButton}});
    }
    return open;
}

std::optional<std::string> MessageBoxes::answer(const nlohmann::json& action, ShellPeers& peers) {
    std::int64_t id = 0;
    std::string button;
    if (auto error = ActionField::number(action, "box", id)) return error;
    if (auto error = ActionField::text(action, "button", button)) return error;
    const auto box = boxes_.find(id);
    if (box == boxes_.end()) return "no message box " + std::to_string(id) + " is open";
    // The button is looked up only among the buttons this box shows, so a name that is valid for
    // another style, such as "retry" on a yes/no box, is refused.
    const auto result = std::find_if(box->style.buttons.begin(), box->style.buttons.end(),
                                     [&](int shown) { return button == buttonName(shown); });
    if (result == box->style.buttons.end()) return "the message box has no button \"" + button + "\"";
    protocol::ShellEvent answered;
    answered.kind = protocol::ShellEvent::Kind::BoxAnswered;
    answered.value = *result;
    // The event's value is the Win32 result of the chosen button, such as IDYES; endRequest adds
    // the token and removes the box before telling the process.
    boxes_.endRequest(box, answered, peers);
    return std::nullopt;
}

}  // namespace os::desktop
