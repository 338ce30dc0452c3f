#include "DialogCloser.h"

#include <string>

#include <nlohmann/json.hpp>

namespace soak {

namespace {

using Json = nlohmann::json;

// The caption of the prompt a detection opens under automatic removal.
const std::string DETECTION_PROMPT_TITLE = "Save your work";
constexpr int ESCAPE_KEY = 27;

// The dialog windows of the process: windows the desktop draws from a dialog's page.
Json dialogWindows(const Json& state, pid_t pid) {
    Json found = Json::array();
    for (const Json& window : state["windows"])
        if (window.value("pid", 0) == pid && !window["dialog"].is_null()) found.push_back(window);
    return found;
}

bool isDetectionPrompt(const Json& window) { return window.value("title", "") == DETECTION_PROMPT_TITLE; }

// Esc on the prompt's page: its first element takes the key, as any other would.
Json escapeOn(const Json& window) {
    return {{"action", "dialog.event"}, {"window", window["id"]}, {"node", 1}, {"event", "keydown"},
            {"key", ESCAPE_KEY}};
}

bool done(os::detail::DesktopClient& desktop, const Json& action) {
    return Json::parse(desktop.act(action.dump())) == Json{{"ok", true}};
}

}  // namespace

std::size_t closeDialogsOf(os::detail::DesktopClient& desktop, pid_t pid) {
    const Json state = Json::parse(desktop.state());
    std::size_t closed = 0;
    // The boxes first: while one is open, its own loop runs the program's messages, and a key
    // reaches no dialog behind it.
    for (const Json& box : state["boxes"])
        if (done(desktop, {{"action", "box.answer"}, {"box", box["id"]}, {"button", box["buttons"].back()}})) ++closed;
    for (const Json& window : dialogWindows(state, pid))
        if (done(desktop, isDetectionPrompt(window) ? escapeOn(window)
                                                    : Json{{"action", "window.close"}, {"window", window["id"]}}))
            ++closed;
    return closed;
}

std::size_t dialogsOf(os::detail::DesktopClient& desktop, pid_t pid) {
    const Json state = Json::parse(desktop.state());
    return dialogWindows(state, pid).size() + state["boxes"].size();
}

std::size_t detectionPromptsOf(os::detail::DesktopClient& desktop, pid_t pid) {
    std::size_t prompts = 0;
    for (const Json& window : dialogWindows(Json::parse(desktop.state()), pid))
        if (isDetectionPrompt(window)) ++prompts;
    return prompts;
}

}  // namespace soak
