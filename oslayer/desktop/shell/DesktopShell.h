#pragma once
// The shell's parts of the session's screen -- the notification area, message boxes, popup menus
// and file choosers -- as the desktop's session keeps them: what processes ask of them, their part of the
// session's state, and the person's actions on them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EndedRequests.h"
#include "FileChoosers.h"
#include "MessageBoxes.h"
#include "NotificationArea.h"
#include "PopupMenus.h"
#include "ShellPeers.h"

namespace os::desktop {

class DesktopShell {
public:
    // `machineFolder`: the machine whose drives the file choosers show.
    DesktopShell(ShellPeers& peers, std::int32_t screenWidth, std::int32_t screenHeight, std::string machineFolder);

    // The requests of a process (`pid`, connected as `client`); each returns its Win32 error. A box,
    // menu or chooser the desktop has already ended is refused (87), as one still open is.
    DWORD notifyIcon(ClientId client, std::uint32_t pid, const protocol::NotifyIconRequest& request);
    DWORD openBox(ClientId client, const protocol::MessageBoxOpenRequest& request);
    DWORD openMenu(ClientId client, std::uint32_t pid, const protocol::PopupMenuOpenRequest& request);
    DWORD openChooser(ClientId client, const protocol::FileChooserOpenRequest& request);
    void close(ClientId client, const protocol::ShellCloseRequest& request);
    // The process has gone: its icons, boxes and menus go with it.
    void forgetClient(ClientId client);

    // The state's "icons", "boxes", "menus" and "choosers".
    nlohmann::json icons() const;
    nlohmann::json boxes() const;
    nlohmann::json menus() const;
    nlohmann::json choosers() const;
    // The names of the actions act() serves.
    static const std::vector<std::string>& actionNames();
    // Does an action on an icon, balloon, menu, box or chooser: {"ok":true} or {"error":...}.
    nlohmann::json act(const nlohmann::json& action);
    // The image of the state's "icon/<number>", an ICO file; null when there is none.
    const std::string* iconImage(std::uint32_t number) const { return icons_.image(number); }

private:
    std::optional<std::string> click(const nlohmann::json& action, const std::string& kind);
    std::optional<std::string> balloon(const nlohmann::json& action, bool clicked);
    // The person's `what` on the icon (a mouse message or a balloon's end) for its window.
    void tellInput(const NotificationArea::Icon& icon, std::int64_t what, std::int32_t x, std::int32_t y);

    // Every end told to a process passes here, so that a request ended is not shown again.
    EndedRequests peers_;
    std::int32_t screenWidth_;
    std::int32_t screenHeight_;
    NotificationArea icons_;
    MessageBoxes boxes_;
    PopupMenus menus_;
    FileChoosers choosers_;
};

}  // namespace os::desktop
