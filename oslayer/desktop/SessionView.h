#pragma once
// The session's state as the desktop's viewers see it (oslayer-machine desktop, tests through the
// desktop's socket, a browser): a JSON snapshot, actions of the person at the desktop, and word of
// every change. All of it runs on the desktop's one io_context thread.
#include <functional>

#include <nlohmann/json.hpp>

namespace os::desktop {

class SessionView {
public:
    virtual ~SessionView() = default;
    // The whole state: session, screen, foreground, windows, icons, boxes, menus, links.
    virtual nlohmann::json snapshot() const = 0;
    // {"ok":true}, or {"error":"text"} for an action that is not understood or names nothing there.
    virtual nlohmann::json act(const nlohmann::json& action) = 0;
    // Called after every change of the state with {"type":"state","state":<snapshot>} (or a
    // dialog's message), on the io_context thread.
    virtual void setChangeListener(std::function<void(const nlohmann::json& change)> listener) = 0;
};

}  // namespace os::desktop
