#pragma once
// A change of an allowed item's image, which the user must judge again: what the trusted-change
// dialog shows and sends back in its trustee command; and the queue that carries the changes from
// the reader thread to the hidden frame.
#include <cstdint>
#include <string>

#include "queues/LockedPtrQueue.h"

namespace tray {

struct TrustedChangedInfo {
    std::wstring fileName;  // after the path's last backslash
    std::wstring path;      // the allowed item's path
    std::wstring id;        // the allowed item's identifier
    std::wstring keyText;   // the second identifying text of trustee commands
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
};

class TrustedChangedQueue : public LockedPtrQueue<TrustedChangedInfo> {
public:
    explicit TrustedChangedQueue(std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS)
        : LockedPtrQueue(L"TrustedChangedQueue could not take a changed item: the queue stayed locked.", lockTimeoutMs) {}
};

}  // namespace tray
