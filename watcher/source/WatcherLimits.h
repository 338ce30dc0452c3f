#pragma once
// The fixed values of the watcher service: its development install, its reports to the service
// control manager, and what its requests may carry.
#include <cstdint>

#include "os/Types.h"

namespace watcher {

// The names of the development install; the product's setup installs the same program under the
// product's own name.
constexpr const wchar_t* SERVICE_NAME = L"SimpleService";
constexpr const wchar_t* SERVICE_DISPLAY_NAME = L"Simple Service";
constexpr const char* APPLICATION_NAME = "Simple";

// The wait hint of every start-up step.
constexpr os::DWORD START_WAIT_HINT_MS = 3000;
// What a client waiting for the busy pipe is told to wait by default.
constexpr os::DWORD PIPE_DEFAULT_TIMEOUT_MS = 1000;

// The longest path of the program the watcher asks for.
constexpr os::DWORD PROGRAM_PATH_CHARACTERS = 512;

// The largest line limit a log may have: twice it must still be a count.
constexpr std::int32_t MAX_LINE_LIMIT = 0x3FFFFFFF;

// The action and last value of the announcement the watcher makes to the agent for itself.
constexpr std::uint8_t REGISTER_ACTION = 14;
constexpr std::uint8_t REGISTER_VALUE2 = 13;

}  // namespace watcher
