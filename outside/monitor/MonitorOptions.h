#pragma once
// What the monitor stand-in is told to do. The tray program starts it with one argument, the agent
// service's name; a test that starts it directly adds options after that name, and a test of the
// tray program, which cannot add arguments, writes the same options into the machine's options file
// ("monitor-options", one line of words), read when the monitor starts.
//
//   --exit N     ends at once with exit code N, without reading its standard input
//   --hang       keeps running once its standard input has ended, until it is killed
//   --write N    first writes N bytes to its standard output
#include <optional>
#include <string>
#include <vector>

namespace monitor {

constexpr const char* OPTIONS_FILE = "monitor-options";
constexpr const char* REPORTS_FILE = "monitor-reports.jsonl";

struct MonitorOptions {
    std::string serviceName;
    std::optional<int> exitCode;
    bool hang = false;
    unsigned long long writeBytes = 0;
};

// The options of `words` (the service's name first, then options) added to `options`; false, with
// `problem` set, for a word it does not know or a number that is none.
bool parseOptions(const std::vector<std::string>& words, MonitorOptions& options, std::string& problem);

// The words of one line of the options file, split at blanks.
std::vector<std::string> wordsOf(const std::string& line);

}  // namespace monitor
