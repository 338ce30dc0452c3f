#pragma once
// What the desktop keeps of its session: the top-level windows of the session's processes, which
// of them is in front, the windows registered for session notifications; and what other parts of
// the desktop add to the snapshot and the actions (the notification area, message boxes, menus).
// It lives on the desktop's one io_context thread, so it needs no lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ClientConnection.h"
#include "SessionView.h"
#include "protocol/DesktopRequests.h"
#include "protocol/HtmlDialogMessages.h"

namespace os::desktop {

struct DesktopWindow {
    protocol::WireWindow id = 0;
    std::wstring className;
    std::wstring title;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool visible = false;
    bool caption = false;  // its style asks for a title bar
    std::uint64_t z = 0;  // larger is nearer the front
    // Its HTML dialog, once the owner sent a page: the last message's number and size in bytes.
    std::int64_t dialogSeq = 0;
    std::size_t dialogBytes = 0;
    std::weak_ptr<ClientConnection> owner;
};

// Windows are named in the snapshot and in actions as everywhere on the desktop.
using protocol::windowText;
// The window an action names; none for text of another shape.
std::optional<protocol::WireWindow> windowFromText(const nlohmann::json& text);
// JSON as text; text that is not valid UTF-8 (a title may hold anything) is replaced, not refused.
std::string jsonText(const nlohmann::json& value);

class SessionState : public SessionView {
public:
    SessionState(std::uint32_t session, std::string sessionFolder, std::int32_t screenWidth, std::int32_t screenHeight);

    nlohmann::json snapshot() const override;
    nlohmann::json act(const nlohmann::json& action) override;
    void setChangeListener(std::function<void(const nlohmann::json& change)> listener) override;

    // Parts of the desktop add their own: a key of the snapshot and the actions they serve.
    void addSnapshotPart(const std::string& key, std::function<nlohmann::json()> part);
    void addAction(const std::string& name, std::function<nlohmann::json(const nlohmann::json& action)> serve);
    // Parts of the desktop that keep things of a process let them go with its connection.
    void addClientGoneListener(std::function<void(const ClientConnection& client)> listener);
    // Tells the listener that the state changed.
    void changed();

    std::uint32_t session() const { return session_; }
    const std::string& sessionFolder() const { return sessionFolder_; }

    // A window announced by its owner (new, or changed); false when the owner holds too many.
    bool showWindow(const std::shared_ptr<ClientConnection>& owner, const protocol::WindowShownNotice& notice);
    void forgetWindow(protocol::WireWindow window);
    // Everything a process kept here goes when its connection ends.
    void forgetClient(const ClientConnection& client);
    const DesktopWindow* window(protocol::WireWindow window) const;
    protocol::WireWindow findWindow(const protocol::FindWindowRequest& request) const;

    // Any window of the process may be registered, announced or not; its owner is kept with it.
    void registerForSessionChanges(const std::shared_ptr<ClientConnection>& owner, protocol::WireWindow window) {
        sessionWindows_[window] = owner;
    }
    void unregisterForSessionChanges(protocol::WireWindow window) { sessionWindows_.erase(window); }

    // A page or patch of a window's HTML dialog (DesktopRequests.h, DialogMessageNotice), checked by
    // the caller: counted with the window and handed to the listener as it came, `bytes` its size
    // as sent. False when the window is not in the session.
    bool dialogMessage(protocol::WireWindow window, const nlohmann::json& message, std::size_t bytes);

    // Posts a message to a window through its owner's connection; false when the window or its
    // owner is gone.
    bool post(protocol::WireWindow window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

private:
    // The window as the person sees it: a visible top-level window of the session. The person's
    // actions name only these; a hidden window is no more theirs to act on than one that is gone.
    DesktopWindow* shownWindow(protocol::WireWindow window);
    nlohmann::json closeWindow(const nlohmann::json& action);
    nlohmann::json activateWindow(const nlohmann::json& action);
    nlohmann::json changeSession(const nlohmann::json& action);
    nlohmann::json dialogEvent(const nlohmann::json& action);
    nlohmann::json dialogAck(const nlohmann::json& action);

    std::uint32_t session_;
    std::string sessionFolder_;
    std::int32_t screenWidth_;
    std::int32_t screenHeight_;
    std::map<protocol::WireWindow, DesktopWindow> windows_;
    std::uint64_t lastZ_ = 0;
    protocol::WireWindow foreground_ = 0;
    std::map<protocol::WireWindow, std::weak_ptr<ClientConnection>> sessionWindows_;
    std::map<std::string, std::function<nlohmann::json()>> parts_;
    std::map<std::string, std::function<nlohmann::json(const nlohmann::json&)>> actions_;
    std::function<void(const nlohmann::json&)> listener_;
    std::vector<std::function<void(const ClientConnection&)>> clientGoneListeners_;
};

}  // namespace os::desktop
