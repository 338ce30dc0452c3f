/*
 * Reads a process's figures from Linux /proc: resident memory from its status file, and thread
 * names from each task's comm file, counted by name and then formatted as text.
 */
#include "ProcessFigures.h"

#include <filesystem>
#include <fstream>

namespace soak {

std::uint64_t residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string name = "VmRSS:";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stoull(line.substr(name.size()));
    return 0;
}

std::map<std::string, int> threadsByName(pid_t pid) {
    std::map<std::string, int> names;
    std::error_code ignored;
    // The error_code overload means a vanished process yields an empty map instead of throwing.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return names;
}

std::string describeThreads(const std::map<std::string, int>& threads) {
    std::string text;
    for (const auto& [name, count] : threads) text += (text.empty() ? "" : ", ") + name + " x" + std::to_string(count);
    return text;
}

}  // namespace soak
