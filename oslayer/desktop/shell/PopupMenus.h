#pragma once
// The popup menu on the session's screen (one at a time: a menu that opens dismisses the one
// before, as a click elsewhere would), which ends with the person's choice or a dismissal, told to
// the process whose thread waits in TrackPopupMenu.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OpenRequests.h"
#include "ShellPeers.h"
#include "os/Types.h"
#include "protocol/ShellRequests.h"

namespace os::desktop {

// The most items, the deepest nesting and the longest item text a menu may have.
constexpr std::size_t MAX_MENU_ITEMS = 1024;
constexpr std::uint8_t MAX_MENU_DEPTH = 16;
constexpr std::size_t MAX_MENU_TEXT = 1024;

class PopupMenus {
public:
    // Opens the menu of the process `pid` and dismisses any other; its Win32 error otherwise: 87 for
    // items out of order or beyond the limits, other flags or a token in use, 1400 for an owner
    // that is not the process's.
    DWORD open(ClientId client, std::uint32_t pid, const protocol::PopupMenuOpenRequest& request, ShellPeers& peers);
    void close(ClientId client, std::uint64_t token);
    void forgetClient(ClientId client);

    nlohmann::json snapshot() const;
    // {"action":"menu.choose","menu":3,"item":32771}: an item that can be chosen (not grayed,
    // disabled, a separator or a popup's opener) ends the menu with its command.
    std::optional<std::string> choose(const nlohmann::json& action, ShellPeers& peers);
    // {"action":"menu.dismiss","menu":3}: the menu ends with nothing chosen.
    std::optional<std::string> dismiss(const nlohmann::json& action, ShellPeers& peers);
    // Every menu ends with nothing chosen (another window took the foreground).
    void dismissAll(ShellPeers& peers);

private:
    struct Menu {
        std::uint64_t id = 0;
        ClientId client = 0;
        protocol::PopupMenuOpenRequest request;
    };
    OpenRequests<Menu>::Iterator find(const nlohmann::json& action, std::string& error);
    void end(OpenRequests<Menu>::Iterator menu, std::uint32_t command, ShellPeers& peers);

    OpenRequests<Menu> menus_;
};

}  // namespace os::desktop
