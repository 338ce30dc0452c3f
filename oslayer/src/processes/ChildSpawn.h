#pragma once
// Starting a host program as a child process with the descriptors Windows' handle inheritance
// gives it.
#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "os/Types.h"

namespace os::detail {

struct SpawnPlan {
    std::string program;                      // host path
    std::vector<std::string> arguments;       // argv
    std::vector<std::string> environment;     // NAME=value
    std::optional<std::string> directory;     // host folder; none: the caller's
    // The descriptors the child keeps at their own numbers (inherited handles).
    std::vector<int> inherited;
    // The child's standard input, output and error: a descriptor, -1 for the host's /dev/null; none
    // for the three: the caller's own.
    std::optional<std::array<int, 3>> standard;
};

// Starts the program; returns its pid, or 0 with the Win32 code in `error`: 2 or 3 when it or its
// folder is missing, 5 when it may not be run, 193 when the host cannot run it. Every descriptor the
// call opens is closed before it returns.
pid_t spawnChild(const SpawnPlan& plan, DWORD& error);

}  // namespace os::detail
