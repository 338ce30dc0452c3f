#pragma once
// The lock that keeps one server per place (the machine's daemon, a session's desktop): a write
// lock on its lock file, held for the server's whole life and dropped by the kernel when the server
// ends, however it ends. Anyone may learn the holder's pid from the lock (ServerProcess.h).
#include <string>

#include "foundation/UniqueFd.h"

namespace os::detail {

class InstanceLock {
public:
    // Tries to take the lock; throws std::runtime_error when the lock file cannot be opened.
    explicit InstanceLock(const std::string& lockPath);

    // False when another process holds the lock.
    bool held() const { return held_; }

private:
    UniqueFd file_;
    bool held_ = false;
};

}  // namespace os::detail
