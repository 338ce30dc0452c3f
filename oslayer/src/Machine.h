#pragma once
// The machine a process runs in: the folder named by OSLAYER_ROOT that plays one Windows computer.
#include <string>

namespace os::detail {

constexpr const char* MACHINE_ROOT_VARIABLE = "OSLAYER_ROOT";

// The machine folder (host path, no trailing slash), read from the environment at each call so a
// test fixture may point a process at a fresh machine. Throws std::runtime_error when OSLAYER_ROOT
// is not set: no program of the system may run outside a machine.
std::string machineRoot();

}  // namespace os::detail
