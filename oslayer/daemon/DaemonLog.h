#pragma once
// The daemon's own diagnostics: one line per event on its standard error (the machine's
// oslayerd.log when the daemon runs detached).
#include <string>

namespace os::daemon {

void logLine(const std::string& text);

}  // namespace os::daemon
