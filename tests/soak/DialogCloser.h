#pragma once
// The person at the soak's desktop: every so often they close what the program has open (alerts,
// pop-ups, message boxes), as anyone would, so that what the program keeps is its own doing, not a
// pile of windows nobody answered. A detection's save-your-work prompt they answer with Esc, which
// removes the threat: the agent gets the decision with the detection's node. A message box they
// answer with its last button (OK alone, else No or Cancel), which agrees to nothing.
#include <sys/types.h>

#include <cstddef>

#include "machine-core/DesktopClient.h"

namespace soak {

// Answers every message box of the session, and asks every shown dialog window of process `pid`
// on the session's desktop to close, a detection's prompt by its answer; how many.
std::size_t closeDialogsOf(os::detail::DesktopClient& desktop, pid_t pid);

// How many dialog windows process `pid` has on the desktop, and message boxes the session shows.
std::size_t dialogsOf(os::detail::DesktopClient& desktop, pid_t pid);

// How many of the dialog windows are detections' prompts.
std::size_t detectionPromptsOf(os::detail::DesktopClient& desktop, pid_t pid);

}  // namespace soak
