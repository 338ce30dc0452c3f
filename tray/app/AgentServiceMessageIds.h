#pragma once
// The identifiers of the message library's texts with which the tray reports on the agent service.
#include <cstdint>

namespace tray {

constexpr std::uint32_t MSG_MANAGER_NOT_OPENED = 0x70015;             // followed by the system's error
constexpr std::uint32_t MSG_SERVICE_NOT_OPENED = 0x70016;             // insert: the service's name
constexpr std::uint32_t MSG_SERVICE_STATE_NOT_READ = 0x70018;         // insert: the service's name
constexpr std::uint32_t MSG_AGENT_NOT_STARTED = 0x70040;              // insert: the failure's text
constexpr std::uint32_t MSG_WATCHER_FAILED = 0x7011E;                 // the watcher answered with an error
constexpr std::uint32_t MSG_WATCHER_NOT_RUNNING_FOR_START = 0x7011F;  // insert: the watcher's name
constexpr std::uint32_t MSG_WATCHER_NOT_RUNNING_FOR_STATE = 0x70165;  // insert: the watcher's name

}  // namespace tray
