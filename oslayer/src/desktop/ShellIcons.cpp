/*
 * Keeps one record per notification-area icon, keyed by window and id, for each Shell_NotifyIconW
 * call the desktop accepted. Each change is merged into a single NIM_ADD request, so that
 * additions() can replay the whole set on a new desktop. applied and additions share the one map
 * under one lock.
 */
#include "desktop/ShellIcons.h"

#include "os/Shell.h"

namespace os::detail {

void ShellIcons::applied(const protocol::NotifyIconRequest& request) {
    PlainLock hold(lock_);
    const std::pair<std::uint64_t, std::uint32_t> key{request.window, request.id};
    if (request.message == NIM_DELETE) {
        icons_.erase(key);
        return;
    }
    protocol::NotifyIconRequest& icon = icons_[key];
    icon.message = NIM_ADD;
    icon.window = request.window;
    icon.id = request.id;
    if ((request.flags & NIF_MESSAGE) != 0) icon.callbackMessage = request.callbackMessage;
    if ((request.flags & NIF_TIP) != 0) icon.tooltip = request.tooltip;
    if ((request.flags & NIF_ICON) != 0) {
        icon.image = request.image;
        icon.imagePng = request.imagePng;
    }
    if ((request.flags & NIF_STATE) != 0) {
        // Only the bits named in stateMask change. For example, a kept state of 0b01 meeting a
        // request with state 0b10 and mask 0b10 gives 0b11. The kept mask grows, so a replay sets
        // every bit that was ever touched.
        icon.state = (icon.state & ~request.stateMask) | (request.state & request.stateMask);
        icon.stateMask |= request.stateMask;
    }
    // Only these four parts are recorded. Other flags, such as a balloon's, are left out so that a
    // replay does not show them again.
    icon.flags |= request.flags & (NIF_MESSAGE | NIF_TIP | NIF_ICON | NIF_STATE);
}

std::vector<protocol::NotifyIconRequest> ShellIcons::additions() const {
    PlainLock hold(lock_);
    std::vector<protocol::NotifyIconRequest> all;
    for (const auto& entry : icons_) all.push_back(entry.second);
    return all;
}

ShellIcons& shellIcons() {
    static ShellIcons icons;
    return icons;
}

}  // namespace os::detail
