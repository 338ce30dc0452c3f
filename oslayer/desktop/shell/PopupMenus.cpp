/*
 * Keeps the popup menus that processes open. Each menu is a flat item list in which an entry's
 * depth places it under the popup opener before it. open checks the owner, flags and items, ends
 * any menu already open and adds the new one. snapshot rebuilds the nesting for the desktop.
 * choose and dismiss end a menu through end, which tells its process the chosen command, or 0 when
 * nothing was chosen.
 */
#include "PopupMenus.h"

#include <algorithm>
#include <limits>

#include "ShellJson.h"
#include "os/Errors.h"
#include "os/WindowResources.h"

namespace os::desktop {

namespace {

constexpr std::uint32_t KNOWN_FLAGS =
    TPM_RIGHTBUTTON | TPM_CENTERALIGN | TPM_RIGHTALIGN | TPM_VCENTERALIGN | TPM_BOTTOMALIGN | TPM_NONOTIFY | TPM_RETURNCMD;
constexpr std::uint32_t KNOWN_STATES = MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT;

bool validItems(const std::vector<protocol::MenuEntry>& items) {
    if (items.size() > MAX_MENU_ITEMS) return false;
    // Each item is one level deeper than a popup's opener before it at most; a popup's items follow it.
    std::uint8_t allowed = 0;
    for (const protocol::MenuEntry& item : items) {
        if (item.depth > allowed || item.depth >= MAX_MENU_DEPTH || item.text.size() > MAX_MENU_TEXT ||
            (item.state & ~KNOWN_STATES) != 0) {
            return false;
        }
        allowed = (item.state & MF_POPUP) != 0 ? item.depth + 1 : item.depth;
    }
    return true;
}

// The items at `depth` from `position` on, each with the popup it opens.
nlohmann::json itemsFrom(const std::vector<protocol::MenuEntry>& items, std::size_t& position, std::uint8_t depth) {
    nlohmann::json level = nlohmann::json::array();
    while (position < items.size() && items[position].depth == depth) {
        const protocol::MenuEntry& item = items[position++];
        // The recursion takes the following deeper items as this item's popup and leaves position
        // at the next item of this depth; an item with no deeper items gets an empty list.
        nlohmann::json popup = itemsFrom(items, position, depth + 1);
        level.push_back({{"id", item.id},
                         {"text", utf8(item.text)},
                         {"checked", (item.state & MF_CHECKED) != 0},
                         {"grayed", (item.state & (MF_GRAYED | MF_DISABLED)) != 0},
                         {"separator", (item.state & MF_SEPARATOR) != 0},
                         {"default", (item.state & MF_DEFAULT) != 0},
                         {"items", popup}});
    }
    return level;
}

bool choosable(const protocol::MenuEntry& item) {
    // An id of 0 is never choosable, which keeps a command of 0 free to mean that nothing was
    // chosen.
    return (item.state & (MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) == 0 && item.id != 0;
}

}  // namespace

DWORD PopupMenus::open(ClientId client, std::uint32_t pid, const protocol::PopupMenuOpenRequest& request,
                       ShellPeers& peers) {
    // The owner window's upper 32 bits must be the caller's pid.
    if (request.owner == 0 || (request.owner >> 32) != pid) return ERROR_INVALID_WINDOW_HANDLE;
    if ((request.flags & ~KNOWN_FLAGS) != 0 || !validItems(request.items)) return ERROR_INVALID_PARAMETER;
    // One menu is open at a time, whoever's: a process is bounded by the token in use alone.
    if (DWORD refused = menus_.admit(client, request.token, std::numeric_limits<std::size_t>::max())) return refused;
    dismissAll(peers);
    // The id 0 given here is replaced by add with the list's next number.
    menus_.add(Menu{0, client, request});
    return 0;
}

void PopupMenus::close(ClientId client, std::uint64_t token) { menus_.close(client, token); }

void PopupMenus::forgetClient(ClientId client) { menus_.forgetClient(client); }

nlohmann::json PopupMenus::snapshot() const {
    nlohmann::json open = nlohmann::json::array();
    for (const Menu& menu : menus_) {
        std::size_t position = 0;
        open.push_back({{"id", menu.id},
                        {"owner", windowText(menu.request.owner)},
                        {"x", menu.request.x},
                        {"y", menu.request.y},
                        {"items", itemsFrom(menu.request.items, position, 0)}});
    }
    return open;
}

OpenRequests<PopupMenus::Menu>::Iterator PopupMenus::find(const nlohmann::json& action, std::string& error) {
    std::int64_t id = 0;
    if (auto missing = ActionField::number(action, "menu", id)) {
        error = *missing;
        return menus_.end();
    }
    const auto menu = menus_.find(id);
    // error is set in both failing cases, and callers check only for end().
    if (menu == menus_.end()) error = "no menu " + std::to_string(id) + " is open";
    return menu;
}

std::optional<std::string> PopupMenus::choose(const nlohmann::json& action, ShellPeers& peers) {
    std::string error;
    const auto menu = find(action, error);
    if (menu == menus_.end()) return error;
    std::int64_t item = 0;
    if (auto missing = ActionField::number(action, "item", item)) return missing;
    const auto& items = menu->request.items;
    // Only a choosable entry with that id counts; when several share the id, the first one is
    // taken.
    const auto chosen = std::find_if(items.begin(), items.end(), [item](const protocol::MenuEntry& entry) {
        return choosable(entry) && static_cast<std::int64_t>(entry.id) == item;
    });
    if (chosen == items.end()) return "the menu has no item " + std::to_string(item) + " to choose";
    end(menu, chosen->id, peers);
    return std::nullopt;
}

std::optional<std::string> PopupMenus::dismiss(const nlohmann::json& action, ShellPeers& peers) {
    std::string error;
    const auto menu = find(action, error);
    if (menu == menus_.end()) return error;
    end(menu, 0, peers);
    return std::nullopt;
}

// Ends the menus one by one from the front, telling each owner command 0. Each end erases its
// menu, so begin moves on until the list is empty.
void PopupMenus::dismissAll(ShellPeers& peers) {
    while (!menus_.empty()) end(menus_.begin(), 0, peers);
}

void PopupMenus::end(OpenRequests<Menu>::Iterator menu, std::uint32_t command, ShellPeers& peers) {
    protocol::ShellEvent ended;
    ended.kind = protocol::ShellEvent::Kind::MenuEnded;
    ended.value = command;
    menus_.endRequest(menu, ended, peers);
}

}  // namespace os::desktop
