#pragma once
// oslayer-machine desktop DIR [--session N] [state | act JSON]: the address at which a browser shows
// the session's desktop (without a command), the desktop as a person at it sees it (state: the
// snapshot, indented) and acts on it (act: one action, its result printed). The desktop starts when
// none serves the session.
#include <string>
#include <vector>

namespace machinetool {

// Exit status 0, or 1 for an action the desktop refused; throws UsageError for a bad command line
// and std::runtime_error when the desktop cannot be reached.
int runDesktopCommand(const std::string& machineFolder, const std::vector<std::string>& arguments);

}  // namespace machinetool
