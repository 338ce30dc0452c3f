#pragma once
// Making a machine: the folder that plays one Windows computer (see Machine.h).
#include <string>

#include "machine-core/MachineConfig.h"

namespace os::detail {

// Lays out a new machine in `machineFolder` (made when missing): drive C: with the folders Windows
// of the configured version keeps, and machine.conf. The folders of named pipes and kernel objects
// are made by their facilities, with the access each needs, when first used.
// Throws std::runtime_error when the folder already holds a machine or cannot be written.
void createMachine(const std::string& machineFolder, const MachineConfig& config);

}  // namespace os::detail
