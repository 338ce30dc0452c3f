/*
 * Writes each log line to standard error in one write call, prefixed with a UTC timestamp, or with
 * none when gmtime_r fails.
 */
#include "DesktopLog.h"

#include <unistd.h>

#include <ctime>

namespace os::desktop {

void logLine(const std::string& line) {
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (::gmtime_r(&now, &parts) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &parts);
    std::string text = stamp + line + "\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace os::desktop
