/*
 * Takes processes' requests for icons, boxes, menus and choosers, and the person's actions from
 * the state, and hands each to its part. The parts tell processes through peers_, an EndedRequests
 * wrapped around the peers given. It notes the token of every box, menu or chooser that ends, and
 * the open methods refuse a copy of such a request sent again. Clicks on icons and balloons are
 * handled here: a click ends any open menu, and both kinds become messages for the icon's window.
 */
#include "DesktopShell.h"

#include <vector>

#include "ShellJson.h"
#include "os/Errors.h"
#include "os/Shell.h"
#include "os/Windows.h"

namespace os::desktop {

namespace {

// No error gives {"ok":true}; an error text gives {"error":text}.
nlohmann::json outcome(const std::optional<std::string>& error) {
    if (error) return {{"error", *error}};
    return {{"ok", true}};
}

// The mouse messages a window gets for each kind of click on its icon, in Windows' order.
std::vector<std::uint32_t> mouseMessagesOf(const std::string& kind) {
    // A double click is sent as down, up, WM_LBUTTONDBLCLK, up. Any other kind, which here is only
    // "icon.rightclick", gives a right-button down and up.
    if (kind == "icon.click") return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    if (kind == "icon.doubleclick") return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    return {WM_RBUTTONDOWN, WM_RBUTTONUP};
}

}  // namespace

DesktopShell::DesktopShell(ShellPeers& peers, std::int32_t screenWidth, std::int32_t screenHeight,
                           std::string machineFolder)
    : peers_(peers), screenWidth_(screenWidth), screenHeight_(screenHeight), choosers_(std::move(machineFolder)) {}

// Icons are not ended requests, so they are not checked against peers_.
DWORD DesktopShell::notifyIcon(ClientId client, std::uint32_t pid, const protocol::NotifyIconRequest& request) {
    return icons_.apply(client, pid, request);
}

DWORD DesktopShell::openBox(ClientId client, const protocol::MessageBoxOpenRequest& request) {
    // A token already ended, whether answered or closed by the process, is refused with
    // ERROR_INVALID_PARAMETER before the part sees it.
    if (peers_.ended(client, request.token)) return ERROR_INVALID_PARAMETER;
    return boxes_.open(client, request);
}

DWORD DesktopShell::openMenu(ClientId client, std::uint32_t pid, const protocol::PopupMenuOpenRequest& request) {
    if (peers_.ended(client, request.token)) return ERROR_INVALID_PARAMETER;
    return menus_.open(client, pid, request, peers_);
}

DWORD DesktopShell::openChooser(ClientId client, const protocol::FileChooserOpenRequest& request) {
    if (peers_.ended(client, request.token)) return ERROR_INVALID_PARAMETER;
    return choosers_.open(client, request);
}

// Each part closes the token if it holds it. Noting the token in peers_ afterwards makes any later
// copy of the same request be refused.
void DesktopShell::close(ClientId client, const protocol::ShellCloseRequest& request) {
    boxes_.close(client, request.token);
    menus_.close(client, request.token);
    choosers_.close(client, request.token);
    peers_.closed(client, request.token);
}

void DesktopShell::forgetClient(ClientId client) {
    icons_.forgetClient(client);
    boxes_.forgetClient(client);
    menus_.forgetClient(client);
    choosers_.forgetClient(client);
    // The process's ended tokens are dropped together with its open requests.
    peers_.forgetClient(client);
}

nlohmann::json DesktopShell::icons() const { return icons_.snapshot(); }
nlohmann::json DesktopShell::boxes() const { return boxes_.snapshot(); }
nlohmann::json DesktopShell::menus() const { return menus_.snapshot(); }
nlohmann::json DesktopShell::choosers() const { return choosers_.snapshot(); }

const std::vector<std::string>& DesktopShell::actionNames() {
    static const std::vector<std::string> names = {"icon.click",    "icon.doubleclick", "icon.rightclick", "balloon.click",
                                                   "balloon.timeout", "menu.choose",    "menu.dismiss",    "box.answer",
                                                   "chooser.show",  "chooser.choose",   "chooser.cancel"};
    return names;
}

nlohmann::json DesktopShell::act(const nlohmann::json& action) {
    std::string name;
    // Every action needs a text "action"; if it is missing, that is returned as the error.
    if (auto missing = ActionField::text(action, "action", name)) return outcome(missing);
    if (name == "icon.click" || name == "icon.doubleclick" || name == "icon.rightclick")
        return outcome(click(action, name));
    if (name == "balloon.click" || name == "balloon.timeout") return outcome(balloon(action, name == "balloon.click"));
    if (name == "menu.choose") return outcome(menus_.choose(action, peers_));
    if (name == "menu.dismiss") return outcome(menus_.dismiss(action, peers_));
    if (name == "box.answer") return outcome(boxes_.answer(action, peers_));
    if (name == "chooser.show") return outcome(choosers_.show(action));
    if (name == "chooser.choose") return outcome(choosers_.choose(action, peers_));
    if (name == "chooser.cancel") return outcome(choosers_.cancel(action, peers_));
    // Any name not handled above, and so not in actionNames(), ends here as an error.
    return outcome("no such action: " + name);
}

void DesktopShell::tellInput(const NotificationArea::Icon& icon, std::int64_t what, std::int32_t x, std::int32_t y) {
    protocol::ShellEvent input;
    input.kind = protocol::ShellEvent::Kind::IconInput;
    // The window's callback message carries the icon's id in wParam and the event in lParam;
    // EndedRequests notes nothing for IconInput, since it is not an end.
    input.window = icon.window;
    input.message = icon.callbackMessage;
    input.wParam = icon.id;
    input.lParam = what;
    input.x = x;
    input.y = y;
    peers_.tell(icon.client, input);
}

std::optional<std::string> DesktopShell::click(const nlohmann::json& action, const std::string& kind) {
    std::string id;
    if (auto missing = ActionField::text(action, "icon", id)) return missing;
    const NotificationArea::Icon* icon = icons_.findShown(id);
    if (icon == nullptr) return "no icon \"" + id + "\" is shown";
    // The icon's own place is the default. A given "x" and "y" replace it, and giving one of them
    // requires the other too.
    auto [x, y] = icons_.placeOf(*icon, screenWidth_, screenHeight_);
    if (action.contains("x") || action.contains("y")) {
        std::int64_t givenX = 0, givenY = 0;
        if (auto missing = ActionField::number(action, "x", givenX)) return missing;
        if (auto missing = ActionField::number(action, "y", givenY)) return missing;
        // Both must lie within 0..width-1 and 0..height-1; on a 1024x768 screen, x = 1024 is
        // refused.
        if (givenX < 0 || givenY < 0 || givenX >= screenWidth_ || givenY >= screenHeight_)
            return std::string("the place is not on the screen");
        x = static_cast<std::int32_t>(givenX);
        y = static_cast<std::int32_t>(givenY);
    }
    // A click elsewhere ends an open menu first, as on the screen.
    menus_.dismissAll(peers_);
    // An icon without a callback message accepts clicks but is sent nothing.
    if (icon->callbackMessage == 0) return std::nullopt;
    for (std::uint32_t message : mouseMessagesOf(kind)) tellInput(*icon, message, x, y);
    return std::nullopt;
}

std::optional<std::string> DesktopShell::balloon(const nlohmann::json& action, bool clicked) {
    std::string id;
    if (auto missing = ActionField::text(action, "icon", id)) return missing;
    const NotificationArea::Icon* icon = icons_.findShown(id);
    if (icon == nullptr) return "no icon \"" + id + "\" is shown";
    // The balloon is dropped whether or not the window is told, so a second click or timeout on it
    // finds no balloon.
    if (!icons_.dropBalloon(*icon)) return "the icon shows no balloon";
    if (icon->callbackMessage != 0) {
        const auto [x, y] = icons_.placeOf(*icon, screenWidth_, screenHeight_);
        // lParam carries the balloon's end in place of a mouse message, with the icon's place as x
        // and y.
        tellInput(*icon, static_cast<std::int64_t>(clicked ? NIN_BALLOONUSERCLICK : NIN_BALLOONTIMEOUT), x, y);
    }
    return std::nullopt;
}

}  // namespace os::desktop
