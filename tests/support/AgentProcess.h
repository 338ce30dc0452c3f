#pragma once
// The agent stand-in (outside/agent) started by a test in its machine, scripted through its JSON
// lines: requests go to its standard input, its reports are read from its standard output. The
// object kills the process, if it still runs, when it goes.
//
//   AgentProcess agent(AGENT_PROGRAM);
//   agent.request({{"op", "set-shutdown-password"}, {"password", "secret"}});
//   auto command = agent.nextEvent("command");
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/PipedProcess.h"
#include "support/TimeFactor.h"

namespace testsupport {

class AgentProcess {
public:
    static inline const std::chrono::milliseconds EVENT_TIMEOUT = scaledDeadline(std::chrono::seconds(20));

    // Starts the program and waits for its "ready" report (throws when it does not come).
    explicit AgentProcess(const std::string& program, const std::vector<std::string>& arguments = {});

    pid_t pid() const { return process_.pid(); }
    const nlohmann::json& readyReport() const { return ready_; }

    // Writes one request line; for a request that reports "done", waits for that report too.
    void request(const nlohmann::json& line);
    // The next report of the kind `event` ("command", "delivered", ...); reports of other kinds that
    // come first are kept for later calls. Nothing when none came within EVENT_TIMEOUT.
    std::optional<nlohmann::json> nextEvent(const std::string& event);
    // The exit status once the process has ended; nothing when it did not end within EVENT_TIMEOUT.
    std::optional<int> waitForExit();

private:
    std::optional<nlohmann::json> readReport(std::chrono::steady_clock::time_point deadline);

    PipedProcess process_;
    std::vector<nlohmann::json> kept_;
    nlohmann::json ready_;
};

}  // namespace testsupport
