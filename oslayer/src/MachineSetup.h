#pragma once
// Making a machine: the folder that plays one Windows computer (see Machine.h).
#include <string>

#include "MachineConfig.h"

namespace os::detail {

// Folders of the machine beside its drives: named pipes and named kernel objects.
constexpr const char* PIPES_FOLDER = "pipes";
constexpr const char* OBJECTS_FOLDER = "objects";

// Lays out a new machine in `machineFolder` (made when missing): drive C: with the folders Windows
// of the configured version keeps, the folders for pipes and kernel objects, and machine.conf.
// Throws std::runtime_error when the folder already holds a machine or cannot be written.
void createMachine(const std::string& machineFolder, const MachineConfig& config);

}  // namespace os::detail
