#pragma once
// The session's notification area: the icons processes add with Shell_NotifyIconW, each with its
// tooltip, balloon and image, and what the person does to them, passed to the icon's window as its
// callback message.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ShellPeers.h"
#include "os/Types.h"
#include "protocol/ShellRequests.h"

namespace os::desktop {

// One process keeps at most this many icons; a program that adds more is refused (8).
constexpr std::size_t MAX_ICONS_PER_CLIENT = 64;
// The largest icon file taken.
constexpr std::size_t MAX_ICON_IMAGE_BYTES = 256 * 1024;

class NotificationArea {
public:
    struct Balloon {
        std::wstring title;
        std::wstring text;
        std::uint32_t kind = 0;  // NIIF_*
        std::uint32_t timeoutMs = 0;
    };
    struct Icon {
        ClientId client = 0;
        std::uint64_t window = 0;
        std::uint32_t id = 0;
        std::uint32_t callbackMessage = 0;  // 0 without NIF_MESSAGE
        std::wstring tooltip;
        bool hidden = false;
        std::uint32_t image = 0;            // the number of its image; 0 without one
        std::optional<Balloon> balloon;
        bool again = false;  // added again on a new connection, not yet added by the program itself
    };

    // Applies one Shell_NotifyIconW call of the process `pid` (connected as `client`) and returns its
    // Win32 error, 0 when it was done. The fields are the sender's: each is checked.
    DWORD apply(ClientId client, std::uint32_t pid, const protocol::NotifyIconRequest& request);
    // The process has gone: its icons go with it.
    void forgetClient(ClientId client);

    // The shown icons, in the order they were added (the "icons" of the session's state).
    nlohmann::json snapshot() const;
    // The icon the state names "0x<window>/<id>"; null when there is none or it is hidden.
    const Icon* findShown(const std::string& iconId) const;
    // Where an icon sits on the taskbar of a screen of that size, for a click that names no place.
    std::pair<std::int32_t, std::int32_t> placeOf(const Icon& icon, std::int32_t screenWidth,
                                                  std::int32_t screenHeight) const;
    // The image "icon/<number>" as an ICO file; null when there is no such image. An icon set to no
    // image (an empty file) shows none.
    const std::string* image(std::uint32_t number) const;

    // The balloon is gone (clicked or timed out); false when the icon shows none.
    bool dropBalloon(const Icon& icon);

private:
    using Key = std::pair<std::uint64_t, std::uint32_t>;
    DWORD check(ClientId client, std::uint32_t pid, const protocol::NotifyIconRequest& request) const;
    void setImage(Icon& icon, std::string bytes);
    void releaseImage(std::uint32_t number);
    std::size_t iconsOf(ClientId client) const;

    std::vector<Key> order_;
    std::map<Key, Icon> icons_;
    std::map<std::uint32_t, std::string> images_;
    std::uint32_t nextImage_ = 1;
};

// A one-image ICO file holding the PNG file `png`, as icon editors write large icons.
std::string icoOfPng(const std::string& png);

}  // namespace os::desktop
