#pragma once
// The watcher program's entry: with "-install" or "-remove" (or "/...", exact case) it installs or
// removes its development service "SimpleService"; with "-debug" it serves the pipe from the
// console until Ctrl+C; otherwise it prints its usage and runs as the service under the service
// control manager. Every way ends with exit code 0.
#include <string>
#include <vector>

namespace watcher {

int runWatcher(const std::vector<std::wstring>& arguments);

}  // namespace watcher
