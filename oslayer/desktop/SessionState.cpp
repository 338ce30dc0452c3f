/*
 * Keeps the session's windows by wire id and turns them into JSON snapshots for the browsers,
 * which act back through named actions. Processes' notices change windows through showWindow and
 * forgetWindow, and each change calls changed, which hands a whole snapshot to the single change
 * listener; dialog pages go to the same listener as sent. Other services add their own snapshot
 * parts and actions and hear of ended connections through client-gone listeners. Windows hold
 * their owner as a weak pointer, so a post to a window whose connection has gone fails rather than
 * keeping the connection alive.
 */
#include "SessionState.h"

#include "DesktopLog.h"
#include "os/Text.h"
#include "os/Windows.h"

namespace os::desktop {

using nlohmann::json;

namespace {

json error(const std::string& text) { return json{{"error", text}}; }
json ok() { return json{{"ok", true}}; }

// The snapshot's keys other parts fill; empty until they do.
constexpr const char* PART_KEYS[] = {"icons", "boxes", "menus", "links"};

// The desktop's record of what it showed and took away, one log line per change of a window's shown
// state: "window shown|hidden|closed {...}". It is what a person would have seen, in order, for
// whoever reads the log afterwards: a window that opens and closes between two looks at the state
// is still in it.
void recordWindow(const char* what, const DesktopWindow& window) {
    const json fields = {{"id", windowText(window.id)}, {"title", wideToUtf8(window.title)},
                         {"x", window.x},              {"y", window.y},
                         {"width", window.width},      {"height", window.height}};
    logLine(std::string("window ") + what + " " + jsonText(fields));
}

}  // namespace

std::optional<protocol::WireWindow> windowFromText(const json& text) {
    if (!text.is_string()) return std::nullopt;
    // readWindowText decides the accepted form; a non-string value such as a number gets no
    // window.
    return protocol::readWindowText(text.get_ref<const std::string&>());
}

// Dumps on one line; invalid UTF-8 in a string is replaced instead of throwing, so a title with
// bad bytes still gives a snapshot or a log line.
std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

SessionState::SessionState(std::uint32_t session, std::string sessionFolder, std::int32_t screenWidth,
                           std::int32_t screenHeight)
    : session_(session), sessionFolder_(std::move(sessionFolder)), screenWidth_(screenWidth), screenHeight_(screenHeight) {
    // Each action name maps to one function; services add theirs through addAction, and a later
    // add under the same name replaces the earlier one.
    addAction("window.close", [this](const json& action) { return closeWindow(action); });
    addAction("window.activate", [this](const json& action) { return activateWindow(action); });
    addAction("session.change", [this](const json& action) { return changeSession(action); });
    addAction("dialog.event", [this](const json& action) { return dialogEvent(action); });
    addAction("dialog.ack", [this](const json& action) { return dialogAck(action); });
}

json SessionState::snapshot() const {
    json windows = json::array();
    for (const auto& [id, window] : windows_) {
        // A window that never received a dialog page has dialogSeq 0 and shows "dialog" as null.
        windows.push_back({{"id", windowText(id)},
                           {"pid", protocol::ownerOfWindow(id)},
                           {"className", wideToUtf8(window.className)},
                           {"title", wideToUtf8(window.title)},
                           {"x", window.x},
                           {"y", window.y},
                           {"width", window.width},
                           {"height", window.height},
                           {"visible", window.visible},
                           {"caption", window.caption},
                           {"z", window.z},
                           {"dialog", window.dialogSeq == 0 ? json(nullptr)
                                                            : json{{"seq", window.dialogSeq}, {"lastBytes", window.dialogBytes}}}});
    }
    json state = {{"session", session_},
                  {"screen", {{"width", screenWidth_}, {"height", screenHeight_}}},
                  {"foreground", foreground_ == 0 ? json(nullptr) : json(windowText(foreground_))},
                  {"windows", windows}};
    // Part keys start as empty arrays so the snapshot always has them; a registered part then
    // overwrites its key, and a part under any other key is added too.
    for (const char* key : PART_KEYS) state[key] = json::array();
    for (const auto& [key, part] : parts_) state[key] = part();
    return state;
}

json SessionState::act(const json& action) {
    if (!action.is_object() || !action.contains("action") || !action["action"].is_string())
        return error("an action is an object with an \"action\" text");
    // A malformed or unknown action gets an error object, not an exception, so the browser learns
    // of each refusal in the answer.
    auto serve = actions_.find(action["action"].get<std::string>());
    if (serve == actions_.end()) return error("unknown action " + action["action"].get<std::string>());
    return serve->second(action);
}

void SessionState::setChangeListener(std::function<void(const json& change)> listener) {
    listener_ = std::move(listener);
}

void SessionState::addSnapshotPart(const std::string& key, std::function<json()> part) { parts_[key] = std::move(part); }

void SessionState::addAction(const std::string& name, std::function<json(const json& action)> serve) {
    actions_[name] = std::move(serve);
}

void SessionState::changed() {
    // With no listener a change goes nowhere; with one, each change sends the whole snapshot
    // rather than a difference.
    if (listener_) listener_(json{{"type", "state"}, {"state", snapshot()}});
}

bool SessionState::showWindow(const std::shared_ptr<ClientConnection>& owner, const protocol::WindowShownNotice& notice) {
    auto found = windows_.find(notice.window);
    if (found == windows_.end()) {
        std::size_t held = 0;
        for (const auto& entry : windows_)
            if (protocol::ownerOfWindow(entry.first) == owner->pid()) ++held;
        // Only a new id is counted against the owner's pid; an id already known is updated without
        // counting. Returning false leaves the state untouched.
        if (held >= protocol::MAX_WINDOWS_PER_CLIENT) return false;
        found = windows_.emplace(notice.window, DesktopWindow{}).first;
        found->second.id = notice.window;
    }
    DesktopWindow& window = found->second;
    const bool wasVisible = window.visible;
    // A window gets the next z when it becomes visible or has none yet, so it rises above the
    // others; re-sending a visible window keeps its place. With lastZ_ at 5, hiding and showing
    // again gives z 6.
    if (notice.visible && (!window.visible || window.z == 0)) window.z = ++lastZ_;
    window.className = notice.className;
    window.title = notice.title;
    window.x = notice.x;
    window.y = notice.y;
    window.width = notice.width;
    window.height = notice.height;
    window.visible = notice.visible;
    window.caption = notice.caption;
    // The owner is replaced on each notice, so the window belongs to the connection that last
    // reported it.
    window.owner = owner;
    // Only a change of visibility is logged; moves and new titles are not.
    if (window.visible != wasVisible) recordWindow(window.visible ? "shown" : "hidden", window);
    changed();
    return true;
}

void SessionState::forgetWindow(protocol::WireWindow window) {
    auto found = windows_.find(window);
    if (found == windows_.end()) return;
    recordWindow("closed", found->second);
    windows_.erase(found);
    sessionWindows_.erase(window);
    if (foreground_ == window) foreground_ = 0;
    changed();
}

void SessionState::addClientGoneListener(std::function<void(const ClientConnection& client)> listener) {
    clientGoneListeners_.push_back(std::move(listener));
}

void SessionState::forgetClient(const ClientConnection& client) {
    // Listeners run first, while the client's windows are still in the state.
    for (const auto& listener : clientGoneListeners_) listener(client);
    bool any = false;
    for (auto it = windows_.begin(); it != windows_.end();) {
        std::shared_ptr<ClientConnection> owner = it->second.owner.lock();
        // A window whose owner has expired is removed as well, whichever client is going, since no
        // live connection owns it.
        if (owner && owner.get() != &client) {
            ++it;
            continue;
        }
        sessionWindows_.erase(it->first);
        if (foreground_ == it->first) foreground_ = 0;
        recordWindow("closed", it->second);
        it = windows_.erase(it);
        any = true;
    }
    for (auto it = sessionWindows_.begin(); it != sessionWindows_.end();) {
        std::shared_ptr<ClientConnection> owner = it->second.lock();
        it = owner && owner.get() != &client ? std::next(it) : sessionWindows_.erase(it);
    }
    // Only a removed window sends a snapshot; pruning sessionWindows_ alone changes nothing the
    // snapshot shows.
    if (any) changed();
}

const DesktopWindow* SessionState::window(protocol::WireWindow window) const {
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : &found->second;
}

protocol::WireWindow SessionState::findWindow(const protocol::FindWindowRequest& request) const {
    for (const auto& [id, window] : windows_) {
        // Class names compare ignoring case and titles exactly; with neither flag set the first
        // window in id order matches, and 0 means none found.
        if (request.byClass && !equalsNoCase(window.className, request.className)) continue;
        if (request.byTitle && window.title != request.title) continue;
        return id;
    }
    return 0;
}

bool SessionState::dialogMessage(protocol::WireWindow window, const json& message, std::size_t bytes) {
    auto found = windows_.find(window);
    if (found == windows_.end()) return false;
    // An absent seq falls back to 0, which the snapshot and the dialog actions read as no page;
    // the notice handler checks seq is at least 1 before calling.
    found->second.dialogSeq = message.value("seq", std::int64_t{0});
    found->second.dialogBytes = bytes;
    // The page or patch goes to the listener as the process sent it, not wrapped in a state
    // message, and no snapshot follows.
    if (listener_) listener_(message);
    return true;
}

bool SessionState::post(protocol::WireWindow window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    const DesktopWindow* found = this->window(window);
    if (found == nullptr) return false;
    std::shared_ptr<ClientConnection> owner = found->owner.lock();
    // A closed owner whose window is still listed gets nothing, and the caller learns the post
    // failed.
    if (!owner || owner->closed()) return false;
    owner->sendPost(window, message, wParam, lParam);
    return true;
}

DesktopWindow* SessionState::shownWindow(protocol::WireWindow window) {
    auto found = windows_.find(window);
    return found == windows_.end() || !found->second.visible ? nullptr : &found->second;
}

json SessionState::closeWindow(const json& action) {
    std::optional<protocol::WireWindow> window = windowFromText(action.value("window", json()));
    if (!window) return error("\"window\" must name a window as 0x and 16 hex digits");
    // Closing only asks the process with WM_CLOSE; the window stays in the state until
    // forgetWindow or forgetClient removes it. A hidden window is refused as if absent.
    if (shownWindow(*window) == nullptr || !post(*window, WM_CLOSE, 0, 0)) return error("no window " + windowText(*window));
    return ok();
}

json SessionState::activateWindow(const json& action) {
    std::optional<protocol::WireWindow> window = windowFromText(action.value("window", json()));
    if (!window) return error("\"window\" must name a window as 0x and 16 hex digits");
    DesktopWindow* found = shownWindow(*window);
    if (found == nullptr) return error("no window " + windowText(*window));
    // Activating makes the window the foreground and raises it to the next z: with lastZ_ at 9 it
    // gets z 10.
    foreground_ = *window;
    found->z = ++lastZ_;
    changed();
    return ok();
}

json SessionState::changeSession(const json& action) {
    const json& event = action.value("event", json());
    // Events outside WTS_CONSOLE_CONNECT to WTS_SESSION_REMOTE_CONTROL are refused; a negative or
    // fractional number is not unsigned and fails too.
    if (!event.is_number_unsigned() || event.get<std::uint64_t>() < WTS_CONSOLE_CONNECT ||
        event.get<std::uint64_t>() > WTS_SESSION_REMOTE_CONTROL)
        return error("\"event\" must be a session change from 1 to 9");
    // Without a "session" field the desktop's own session number is sent.
    const json& session = action.value("session", json(session_));
    if (!session.is_number_unsigned() || session.get<std::uint64_t>() > 0xFFFFFFFFu)
        return error("\"session\" must be a session number");
    // Each window in sessionWindows_ whose connection is alive gets WM_WTSSESSION_CHANGE with the
    // event as wParam and the session as lParam; with no such window the action still answers ok.
    for (const auto& [window, owner] : sessionWindows_)
        if (std::shared_ptr<ClientConnection> client = owner.lock())
            client->sendPost(window, WM_WTSSESSION_CHANGE, event.get<std::uint64_t>(),
                             static_cast<std::int64_t>(session.get<std::uint64_t>()));
    return ok();
}

json SessionState::dialogEvent(const json& action) {
    protocol::DialogInput input;
    std::string problem;
    if (!protocol::readDialogInput(action, input, problem)) return error(problem);
    const DesktopWindow* found = shownWindow(input.window);
    if (found == nullptr) return error("no window " + windowText(input.window));
    // Input goes only to a shown window that has received a dialog page.
    if (found->dialogSeq == 0) return error("window " + windowText(input.window) + " shows no HTML dialog");
    std::shared_ptr<ClientConnection> owner = found->owner.lock();
    if (!owner || owner->closed()) return error("no window " + windowText(input.window));
    // Sent as the desktop read it, so that the process gets only the fields it knows.
    owner->sendDialogInput(input.window, jsonText(protocol::dialogInputAction(input)));
    return ok();
}

json SessionState::dialogAck(const json& action) {
    std::optional<protocol::WireWindow> window = windowFromText(action.value("window", json()));
    if (!window) return error("\"window\" must name a window as 0x and 16 hex digits");
    const json& seq = action.value("seq", json());
    const DesktopWindow* found = shownWindow(*window);
    if (found == nullptr) return error("no window " + windowText(*window));
    if (found->dialogSeq == 0) return error("window " + windowText(*window) + " shows no HTML dialog");
    // seq must name a message already sent: with dialogSeq 4, seq 1 to 4 pass and 5 is refused.
    // The ack changes no state.
    if (!seq.is_number_integer() || seq.get<std::int64_t>() < 1 || seq.get<std::int64_t>() > found->dialogSeq)
        return error("\"seq\" must be the number of a message the dialog sent");
    return ok();
}

}  // namespace os::desktop
