#include "DaemonLog.h"

#include <unistd.h>

#include <ctime>

namespace os::daemon {

void logLine(const std::string& text) {
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // One write per line, so lines of several threads never interleave.
    std::string line = std::string(stamp) + " oslayerd[" + std::to_string(::getpid()) + "]: " + text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace os::daemon
