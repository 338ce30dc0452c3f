#include "support/AgentProcess.h"

#include <iostream>
#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

std::vector<std::string> commandOf(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace

AgentProcess::AgentProcess(const std::string& program, const std::vector<std::string>& arguments)
    : process_(commandOf(program, arguments)) {
    std::optional<json> ready = nextEvent("ready");
    if (!ready) throw std::runtime_error("the agent stand-in did not get ready");
    ready_ = *ready;
}

void AgentProcess::request(const json& line) {
    if (!process_.write(line.dump() + "\n")) throw std::runtime_error("cannot write to the agent stand-in");
    // An op-less request yields "", so it still waits for a "done". A "done" report counts only
    // when its "op" echoes the request's op; any other result is reported as a refusal.
    const std::string op = line.value("op", "");
    if (op != "send" && op != "stop") {
        std::optional<json> done = nextEvent("done");
        if (!done || (*done)["op"] != op) throw std::runtime_error("the agent stand-in refused " + line.dump());
    }
}

std::optional<json> AgentProcess::readReport(Clock::time_point deadline) {
    while (std::optional<std::string> line = process_.nextLine(deadline)) {
        // Parsing without exceptions turns a non-JSON line into a discarded value. That line is
        // skipped and reading goes on; only the deadline or the end of output stops the loop.
        json report = json::parse(*line, nullptr, false);
        if (!report.is_discarded()) return report;
    }
    return std::nullopt;
}

std::optional<json> AgentProcess::nextEvent(const std::string& event) {
    // Earlier leftovers are searched in arrival order before reading anything new. Erasing
    // invalidates the iterator, which is why the match returns at once.
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if ((*it)["event"] == event) {
            json report = *it;
            kept_.erase(it);
            return report;
        }
    }
    // The deadline covers the whole search. Reports of other kinds do not extend it.
    const auto deadline = Clock::now() + EVENT_TIMEOUT;
    while (std::optional<json> report = readReport(deadline)) {
        if ((*report)["event"] == event) return report;
        kept_.push_back(*report);
    }
    // What came instead is the first clue when an awaited event is missing.
    std::cerr << "no \"" << event << "\" event from the agent stand-in; it reported instead:";
    // By this point kept_ also holds everything read during this failed wait.
    for (const json& other : kept_) std::cerr << "\n  " << other.dump();
    std::cerr << std::endl;
    return std::nullopt;
}

std::optional<int> AgentProcess::waitForExit() { return process_.waitForExit(Clock::now() + EVENT_TIMEOUT); }

}  // namespace testsupport
