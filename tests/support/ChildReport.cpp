/*
 * Passes name=value findings from a child process to its parent through a file. The parent creates
 * it empty and world-writable, the child rewrites it whole, and the parent parses it back into a
 * map.
 */
#include "support/ChildReport.h"

#include <sys/stat.h>

#include <fstream>

namespace testsupport {

bool prepareChildReport(const std::string& path) {
    constexpr mode_t WRITABLE_BY_ALL = 0666;
    // chmod runs after creation because the umask can strip write bits. Mode 0666 lets a child
    // under another uid write the file.
    return std::ofstream(path, std::ios::binary | std::ios::trunc).good() && ::chmod(path.c_str(), WRITABLE_BY_ALL) == 0;
}

bool writeChildReport(const std::string& path, const ChildReport& report) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [name, value] : report) out << name << '=' << value << '\n';
    out.flush();
    return static_cast<bool>(out);
}

ChildReport readChildReport(const std::string& path) {
    ChildReport report;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        // The line is split at its first '=', so a value may hold '='. Lines without '=' are
        // skipped, and a repeated name keeps its last value.
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

}  // namespace testsupport
