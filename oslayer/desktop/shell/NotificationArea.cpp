/*
 * Holds the notification icons that processes set through Shell_NotifyIconW. apply runs check
 * first, then updates the icon keyed by window and id; order_ keeps the order in which icons were
 * added, and images_ keeps numbered icon files. snapshot, findShown and placeOf read that state
 * for the desktop, image serves an icon file by number, and dropBalloon clears a balloon. order_
 * and icons_ hold the same keys, so each removal takes the icon out of both and releases its
 * image.
 */
#include "NotificationArea.h"

#include <algorithm>

#include "ShellJson.h"
#include "os/ByteOrder.h"
#include "os/Errors.h"
#include "os/Shell.h"

namespace os::desktop {

namespace {

// A request with any other NIF_ flag, such as NIF_GUID, is refused by check.
constexpr std::uint32_t KNOWN_FLAGS = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE | NIF_INFO;
// The texts' arrays less their terminators.
constexpr std::size_t MAX_TIP = 127;
constexpr std::size_t MAX_BALLOON_TEXT = 255;
constexpr std::size_t MAX_BALLOON_TITLE = 63;
// The width an icon takes on the taskbar, from its right edge.
constexpr std::int32_t ICON_SLOT = 24;

// Checks only the ICO header, the reserved word 0 and the type word 1; the images inside are not
// examined.
bool looksLikeIco(const std::string& bytes) {
    return bytes.size() > 6 && loadLittleEndian<std::uint16_t>(bytes.data()) == 0 &&
           loadLittleEndian<std::uint16_t>(bytes.data() + 2) == 1;
}

bool looksLikePng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

const char* kindName(std::uint32_t kind) {
    switch (kind) {
        case NIIF_INFO: return "info";
        case NIIF_WARNING: return "warning";
        case NIIF_ERROR: return "error";
        default: return "none";
    }
}

std::string iconIdText(std::uint64_t window, std::uint32_t id) { return windowText(window) + "/" + std::to_string(id); }

}  // namespace

std::string icoOfPng(const std::string& png) {
    // Header (reserved, type 1, one image), one directory entry, then the image. A width or height
    // of 0 in the entry means 256 or more; the PNG inside says its real size.
    std::string ico;
    appendLittleEndian(ico, std::uint16_t{0});
    appendLittleEndian(ico, std::uint16_t{1});
    appendLittleEndian(ico, std::uint16_t{1});
    ico.append(4, '\0');  // width, height, colours, reserved
    appendLittleEndian(ico, std::uint16_t{1});   // planes
    appendLittleEndian(ico, std::uint16_t{32});  // bits per pixel
    appendLittleEndian(ico, static_cast<std::uint32_t>(png.size()));
    // The image starts right after the 6-byte header and the single 16-byte entry, at offset 22.
    appendLittleEndian(ico, static_cast<std::uint32_t>(6 + 16));
    ico += png;
    return ico;
}

DWORD NotificationArea::check(ClientId client, std::uint32_t pid, const protocol::NotifyIconRequest& request) const {
    // Only NIM_ADD, NIM_MODIFY and NIM_DELETE are served; NIM_SETFOCUS and NIM_SETVERSION lie
    // above NIM_DELETE.
    if (request.message > NIM_DELETE) return ERROR_INVALID_PARAMETER;
    // The window's upper 32 bits must be the caller's pid: with pid 0x1234, only windows
    // 0x00001234xxxxxxxx pass.
    if (request.window == 0 || (request.window >> 32) != pid) return ERROR_INVALID_WINDOW_HANDLE;
    if ((request.flags & ~KNOWN_FLAGS) != 0) return ERROR_INVALID_PARAMETER;
    if ((request.flags & NIF_TIP) != 0 && request.tooltip.size() > MAX_TIP) return ERROR_INVALID_PARAMETER;
    // Only the hidden bit may appear in state or mask, so NIS_SHAREDICON is refused.
    if ((request.flags & NIF_STATE) != 0 && ((request.state | request.stateMask) & ~NIS_HIDDEN) != 0)
        return ERROR_INVALID_PARAMETER;
    if ((request.flags & NIF_INFO) != 0 &&
        (request.balloonText.size() > MAX_BALLOON_TEXT || request.balloonTitle.size() > MAX_BALLOON_TITLE ||
         request.balloonKind > NIIF_ERROR)) {
        return ERROR_INVALID_PARAMETER;
    }
    // An empty image passes without checks, since apply treats it as removing the icon's image.
    if ((request.flags & NIF_ICON) != 0 && !request.image.empty() &&
        (request.image.size() > MAX_ICON_IMAGE_BYTES ||
         !(request.imagePng ? looksLikePng(request.image) : looksLikeIco(request.image)))) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto found = icons_.find({request.window, request.id});
    const bool present = found != icons_.end();
    if (request.message == NIM_ADD) {
        // A second NIM_ADD for a present icon is accepted only when one of the two adds is marked
        // again; when neither is, it is refused with ERROR_ALREADY_EXISTS.
        if (present && !request.again && !found->second.again) return ERROR_ALREADY_EXISTS;
        if (present) return 0;
        // The limit counts icons of the client, not of the pid, and applies only to adds of new
        // icons.
        if (iconsOf(client) >= MAX_ICONS_PER_CLIENT) return ERROR_NOT_ENOUGH_MEMORY;
    } else if (!present) {
        return ERROR_NOT_FOUND;
    }
    return 0;
}

DWORD NotificationArea::apply(ClientId client, std::uint32_t pid, const protocol::NotifyIconRequest& request) {
    if (const DWORD error = check(client, pid, request); error != 0) return error;
    const Key key{request.window, request.id};
    if (request.message == NIM_DELETE) {
        // check has found the key, so operator[] here creates no icon, and order_ holds the key
        // too.
        releaseImage(icons_[key].image);
        icons_.erase(key);
        order_.erase(std::find(order_.begin(), order_.end(), key));
        return 0;
    }
    if (request.message == NIM_ADD) {
        const bool present = icons_.count(key) != 0;
        // An icon made again stays as the program has set it since.
        if (present && request.again) return 0;
        Icon& added = icons_[key];
        added.client = client;
        added.window = request.window;
        added.id = request.id;
        added.again = request.again;
        if (!present) order_.push_back(key);
    }
    // Fields change only under their flags, so a NIM_MODIFY with only NIF_TIP leaves the image and
    // the balloon as they were.
    Icon& icon = icons_[key];
    if ((request.flags & NIF_MESSAGE) != 0) icon.callbackMessage = request.callbackMessage;
    if ((request.flags & NIF_TIP) != 0) icon.tooltip = request.tooltip;
    if ((request.flags & NIF_STATE) != 0 && (request.stateMask & NIS_HIDDEN) != 0)
        icon.hidden = (request.state & NIS_HIDDEN) != 0;
    if ((request.flags & NIF_ICON) != 0) {
        if (request.image.empty()) {
            releaseImage(icon.image);
            icon.image = 0;
        } else {
            setImage(icon, request.imagePng ? icoOfPng(request.image) : request.image);
        }
    }
    if ((request.flags & NIF_INFO) != 0) {
        if (request.balloonText.empty()) {
            icon.balloon.reset();
        } else {
            // A balloon with empty text removes the balloon instead of showing one; the timeout is
            // clamped into the allowed range.
            icon.balloon = Balloon{request.balloonTitle, request.balloonText, request.balloonKind,
                                   std::clamp(request.balloonTimeoutMs, BALLOON_MIN_TIMEOUT_MS, BALLOON_MAX_TIMEOUT_MS)};
        }
    }
    return 0;
}

void NotificationArea::forgetClient(ClientId client) {
    for (auto it = order_.begin(); it != order_.end();) {
        const auto found = icons_.find(*it);
        if (found->second.client != client) {
            ++it;
            continue;
        }
        releaseImage(found->second.image);
        icons_.erase(found);
        it = order_.erase(it);
    }
}

nlohmann::json NotificationArea::snapshot() const {
    nlohmann::json shown = nlohmann::json::array();
    for (const Key& key : order_) {
        const Icon& icon = icons_.at(key);
        // Hidden icons are left out but keep their place in order_, so showing them again restores
        // their position.
        if (icon.hidden) continue;
        nlohmann::json balloon = nullptr;
        if (icon.balloon) {
            balloon = {{"title", utf8(icon.balloon->title)},
                       {"text", utf8(icon.balloon->text)},
                       {"kind", kindName(icon.balloon->kind)},
                       {"timeoutMs", icon.balloon->timeoutMs}};
        }
        shown.push_back({{"id", iconIdText(icon.window, icon.id)},
                         {"window", windowText(icon.window)},
                         {"tooltip", utf8(icon.tooltip)},
                         {"image", icon.image == 0 ? nlohmann::json(nullptr)
                                                   : nlohmann::json("icon/" + std::to_string(icon.image))},
                         {"balloon", balloon}});
    }
    return shown;
}

const NotificationArea::Icon* NotificationArea::findShown(const std::string& iconId) const {
    for (const auto& entry : icons_) {
        // A linear search over all icons, rebuilding each id text the same way snapshot writes it.
        if (!entry.second.hidden && iconIdText(entry.first.first, entry.first.second) == iconId) return &entry.second;
    }
    return nullptr;
}

std::pair<std::int32_t, std::int32_t> NotificationArea::placeOf(const Icon& icon, std::int32_t screenWidth,
                                                                std::int32_t screenHeight) const {
    // The first icon sits at the right end, as the taskbar's clock would.
    std::int32_t slot = 0;
    for (const Key& key : order_) {
        const Icon& other = icons_.at(key);
        // Only shown icons before this one take a slot. For example, on a 1920 by 1080 screen the
        // third shown icon sits at (1920 - 12 - 48, 1080 - 12) = (1860, 1068).
        if (&other == &icon) break;
        if (!other.hidden) ++slot;
    }
    return {screenWidth - ICON_SLOT / 2 - slot * ICON_SLOT, screenHeight - ICON_SLOT / 2};
}

const std::string* NotificationArea::image(std::uint32_t number) const {
    const auto found = images_.find(number);
    return found == images_.end() ? nullptr : &found->second;
}

bool NotificationArea::dropBalloon(const Icon& icon) {
    // The icon is looked up again by window and id, so an Icon got from findShown as const can be
    // changed; at throws when the icon has gone.
    Icon& held = icons_.at({icon.window, icon.id});
    if (!held.balloon) return false;
    held.balloon.reset();
    return true;
}

void NotificationArea::setImage(Icon& icon, std::string bytes) {
    // An unchanged image keeps its number, so a browser keeps what it loaded.
    if (icon.image != 0 && images_[icon.image] == bytes) return;
    releaseImage(icon.image);
    // Numbers only grow here, so a changed image gets a new "icon/<n>" address.
    icon.image = nextImage_++;
    images_[icon.image] = std::move(bytes);
}

void NotificationArea::releaseImage(std::uint32_t number) {
    if (number != 0) images_.erase(number);
}

std::size_t NotificationArea::iconsOf(ClientId client) const {
    return static_cast<std::size_t>(
        std::count_if(icons_.begin(), icons_.end(), [client](const auto& entry) { return entry.second.client == client; }));
}

}  // namespace os::desktop
