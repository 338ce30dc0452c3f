/*
 * Copying and destroying icon sets. A copy takes the frames, timings and texts but never
 * ownership, so only a set created owning ever destroys its icons.
 */
#include "queues/IconSet.h"

#include <algorithm>

#include "os/WindowResources.h"

namespace tray {

IconSet::IconSet(const IconSet& other)
    : icons(other.icons),
      frameIntervalMs(other.frameIntervalMs),
      restoreDelayMs(other.restoreDelayMs),
      tooltip(other.tooltip),
      balloonText(other.balloonText),
      balloonTitle(other.balloonTitle),
      balloonKind(other.balloonKind),
      balloonTimeoutMs(other.balloonTimeoutMs) {}

IconSet& IconSet::operator=(const IconSet& other) {
    // Without this check, an owning set assigned to itself would destroy the icons it then copies.
    if (this == &other) return *this;
    // Owned handles are destroyed before they are overwritten, since nothing would destroy them
    // afterwards.
    destroyOwnedIcons();
    icons = other.icons;
    frameIntervalMs = other.frameIntervalMs;
    restoreDelayMs = other.restoreDelayMs;
    tooltip = other.tooltip;
    balloonText = other.balloonText;
    balloonTitle = other.balloonTitle;
    balloonKind = other.balloonKind;
    balloonTimeoutMs = other.balloonTimeoutMs;
    ownsIcons_ = false;
    return *this;
}

IconSet::~IconSet() { destroyOwnedIcons(); }

void IconSet::destroyOwnedIcons() {
    if (!ownsIcons_) return;
    // A set that runs forth and back holds each icon twice; it is destroyed once.
    std::sort(icons.begin(), icons.end());
    // Frames A, B, C, B sort to A, B, B, C, and unique leaves A, B, C, so DestroyIcon runs three
    // times.
    icons.erase(std::unique(icons.begin(), icons.end()), icons.end());
    for (os::HICON icon : icons) os::DestroyIcon(icon);
    // An emptied list makes any later call, such as the destructor after an assignment, destroy
    // nothing.
    icons.clear();
}

}  // namespace tray
