#pragma once
// The desktop's log: its lines go to standard error, which a detached desktop has made the
// session's desktop.log.
#include <string>

namespace os::desktop {

void logLine(const std::string& line);

}  // namespace os::desktop
