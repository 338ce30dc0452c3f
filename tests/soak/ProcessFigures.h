#pragma once
// What the host tells of a running process: its resident memory and its threads by name.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace soak {

// The resident memory in kB; 0 when the process is gone.
std::uint64_t residentKb(pid_t pid);

// The process's threads, counted by name (the role os::startThread gave them).
std::map<std::string, int> threadsByName(pid_t pid);

// "name xN, ..." of threadsByName.
std::string describeThreads(const std::map<std::string, int>& threads);

}  // namespace soak
