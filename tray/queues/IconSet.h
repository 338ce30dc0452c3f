#pragma once
// One animation of the notification-area icon: its frames, how fast they follow each other, what
// the tooltip says meanwhile and the balloon shown with it. The templates made at start-up own their
// icons; a set made from a template, and every copy, only borrows them, so the icons are destroyed
// once, with their template.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "queues/LockedPtrQueue.h"
#include "os/Windows.h"

namespace tray {

class IconSet {
public:
    IconSet() = default;
    IconSet(std::uint32_t frameIntervalMs, std::uint32_t restoreDelayMs, bool ownsIcons)
        : frameIntervalMs(frameIntervalMs), restoreDelayMs(restoreDelayMs), ownsIcons_(ownsIcons) {}
    // A copy shows the same icons but never owns them.
    IconSet(const IconSet& other);
    IconSet& operator=(const IconSet& other);
    ~IconSet();

    void Add(os::HICON icon) { icons.push_back(icon); }
    bool ownsIcons() const { return ownsIcons_; }

    std::vector<os::HICON> icons;  // in display order
    std::uint32_t frameIntervalMs = 0;
    std::uint32_t restoreDelayMs = 0;
    // Absent: the tooltip stays as it is; absent balloon text: no balloon with this set.
    std::optional<std::wstring> tooltip;
    std::optional<std::wstring> balloonText;
    std::wstring balloonTitle;
    std::uint32_t balloonKind = 0;  // NIIF_NONE ... NIIF_ERROR
    std::uint32_t balloonTimeoutMs = 0;

private:
    void destroyOwnedIcons();
    bool ownsIcons_ = false;
};

// The sets the reader thread builds for the hidden frame, oldest first.
constexpr std::uint32_t ICON_SET_QUEUE_LOCK_TIMEOUT_MS = 60000;
class IconSetQueue : public LockedPtrQueue<IconSet> {
public:
    IconSetQueue() : LockedPtrQueue(L"Failed to queue an icon set.", ICON_SET_QUEUE_LOCK_TIMEOUT_MS) {}
};

}  // namespace tray
