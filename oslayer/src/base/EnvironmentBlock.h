#pragma once
// The environment block as a started process receives it (CreateProcessW, in the processes room),
// read by the machine room, which keeps the block.
#include <string>
#include <vector>

namespace os::detail {

// The process's environment, "NAME=value" each, with the machine's variables in it, read at once
// so that no change by another thread is seen half made.
std::vector<std::string> environmentBlock();

}  // namespace os::detail
