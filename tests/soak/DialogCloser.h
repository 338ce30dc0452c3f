#pragma once
// The person at the soak's desktop: every so often they close the dialogs the program has open
// (alerts, pop-ups), as anyone would, so that what the program keeps is its own doing, not a pile
// of windows nobody answered.
#include <sys/types.h>

#include <cstddef>

#include "machine-core/DesktopClient.h"

namespace soak {

// Asks every shown dialog window of process `pid` on the session's desktop to close; how many.
std::size_t closeDialogsOf(os::detail::DesktopClient& desktop, pid_t pid);

// How many dialog windows process `pid` has on the desktop.
std::size_t dialogsOf(os::detail::DesktopClient& desktop, pid_t pid);

}  // namespace soak
