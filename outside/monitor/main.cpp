// KWZTPNMonitor, the process-scanner stand-in that the tray program's watchdog starts and watches.
// Like the product's monitor it runs beside the tray until its standard input ends (the tray lets it
// go by closing its ends of the pipes) and writes nothing; what else it does is for the tests to say
// (MonitorOptions.h). It appends what it does to the machine's report file, one JSON object a line,
// so that a test can see it started with the agent service's name, whether it saw its input end,
// and find its pid:
//
//   {"event": "started", "pid", "arguments", "options"}   {"event": "wrote", "bytes"}
//   {"event": "input-ended"}   {"event": "hanging"}   {"event": "exiting", "code"}
//
//   KWZTPNMonitor SERVICENAME [--exit N] [--hang] [--write N]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "monitor/MonitorOptions.h"
#include "os/Sync.h"
#include "os/System.h"

namespace {

using nlohmann::json;

// A monitor started outside a machine has no report file; it reports nothing.
std::string machineFile(const char* name) {
    const char* root = std::getenv("OSLAYER_ROOT");
    return root != nullptr ? std::string(root) + "/" + name : std::string();
}

void report(const json& line) {
    const std::string path = machineFile(monitor::REPORTS_FILE);
    if (path.empty()) return;
    // One write per line: monitors started one after another append to the same file.
    std::ofstream file(path, std::ios::app);
    file << line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n" << std::flush;
}

std::string optionsOfMachine() {
    const std::string path = machineFile(monitor::OPTIONS_FILE);
    std::string line;
    if (!path.empty()) {
        std::ifstream file(path);
        std::getline(file, line);
    }
    return line;
}

[[noreturn]] void exitWith(int code) {
    report({{"event", "exiting"}, {"code", code}});
    std::exit(code);
}

void writeOutput(unsigned long long bytes) {
    const std::string block(4096, '.');
    for (unsigned long long left = bytes; left > 0;) {
        const std::size_t now = left < block.size() ? static_cast<std::size_t>(left) : block.size();
        if (std::fwrite(block.data(), 1, now, stdout) != now) break;
        left -= now;
    }
    std::fflush(stdout);
    report({{"event", "wrote"}, {"bytes", bytes}});
}

void readInputToItsEnd() {
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    report({{"event", "input-ended"}});
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string machineOptions = optionsOfMachine();
    report({{"event", "started"},
            {"pid", os::GetCurrentProcessId()},
            {"arguments", arguments},
            {"options", machineOptions}});

    monitor::MonitorOptions options;
    std::string problem;
    if (!monitor::parseOptions(arguments, options, problem) ||
        !monitor::parseOptions(monitor::wordsOf(machineOptions), options, problem) || options.serviceName.empty()) {
        std::cerr << "KWZTPNMonitor: " << (problem.empty() ? "the agent service's name wanted" : problem) << "\n"
                  << "usage: KWZTPNMonitor SERVICENAME [--exit N] [--hang] [--write N]" << std::endl;
        exitWith(2);
    }
    if (options.writeBytes > 0) writeOutput(options.writeBytes);
    if (options.exitCode) exitWith(*options.exitCode);
    readInputToItsEnd();
    if (options.hang) {
        report({{"event", "hanging"}});
        for (;;) os::Sleep(os::INFINITE);
    }
    exitWith(0);
}
