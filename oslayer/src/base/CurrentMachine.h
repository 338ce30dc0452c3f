#pragma once
// The facts of the machine the process runs in, for the calls that answer from machine.conf
// (version, folders, environment, WOW64). The file is read again only when it changes, so a call
// costs one stat of it.
#include <optional>

#include "machine-core/MachineConfig.h"
#include "machine-core/MachineFolders.h"

namespace os::detail {

struct CurrentMachine {
    MachineConfig config;
    MachineFolders folders;
};

// The machine named by OSLAYER_ROOT; nothing when it is not set or its machine.conf cannot be read
// (the process is then told once on its standard error, NoMachineNotice.h).
std::optional<CurrentMachine> currentMachine();

// The same, or nothing with the last error 3 (ERROR_PATH_NOT_FOUND), for calls that fail without
// a machine.
std::optional<CurrentMachine> currentMachineOrError();

}  // namespace os::detail
