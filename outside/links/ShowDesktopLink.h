#pragma once
// What the machine's help viewer and web browser do with what they were asked to open: they hand
// it to the session's desktop, which shows it as a link for the person to follow.
#include <string>
#include <vector>

namespace outside {

// The exit statuses of both programs.
constexpr int LINK_SHOWN = 0;
constexpr int NOTHING_TO_OPEN = 1;
constexpr int FILE_MISSING = 2;
constexpr int LINK_REFUSED = 3;
constexpr int NO_DESKTOP = 4;

// Both programs take the rest of their command line as the one thing to open, as the help viewer
// does (the tray hands it a path with blanks unquoted): the arguments joined by single blanks.
std::wstring restOfCommandLine(int argc, char** argv);

// Shows `target` with `label` on the desktop of the process's machine (OSLAYER_ROOT) and session
// (OSLAYER_SESSION, 1 when unset), starting the desktop when none runs. Returns one of the statuses
// above, and writes why to standard error when it is not LINK_SHOWN.
int showDesktopLink(const std::wstring& target, const std::wstring& label);

}  // namespace outside
