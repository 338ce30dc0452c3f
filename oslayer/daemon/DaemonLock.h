#pragma once
// The lock that keeps one daemon per machine: a write lock on <machine>/oslayerd.lock, held for the
// daemon's whole life and dropped by the kernel when the daemon ends, however it ends. Anyone may
// learn the holder's pid from the lock (see DaemonProcess.h).
#include <string>

#include "base/UniqueFd.h"

namespace os::daemon {

class DaemonLock {
public:
    // Tries to take the lock; throws std::runtime_error when the lock file cannot be opened.
    explicit DaemonLock(const std::string& machineFolder);

    // False when another daemon holds the lock.
    bool held() const { return held_; }

private:
    detail::UniqueFd file_;
    bool held_ = false;
};

}  // namespace os::daemon
