#include "DialogCloser.h"

#include <nlohmann/json.hpp>

namespace soak {

namespace {

using Json = nlohmann::json;

// The dialog windows of the process: windows the desktop draws from a dialog's page.
Json dialogWindows(os::detail::DesktopClient& desktop, pid_t pid) {
    Json found = Json::array();
    const Json state = Json::parse(desktop.state());
    for (const Json& window : state["windows"])
        if (window.value("pid", 0) == pid && !window["dialog"].is_null()) found.push_back(window);
    return found;
}

}  // namespace

std::size_t closeDialogsOf(os::detail::DesktopClient& desktop, pid_t pid) {
    std::size_t closed = 0;
    for (const Json& window : dialogWindows(desktop, pid))
        if (Json::parse(desktop.act(Json{{"action", "window.close"}, {"window", window["id"]}}.dump())) == Json{{"ok", true}})
            ++closed;
    return closed;
}

std::size_t dialogsOf(os::detail::DesktopClient& desktop, pid_t pid) { return dialogWindows(desktop, pid).size(); }

}  // namespace soak
