#pragma once
// The agent stand-in (outside/agent) installed in a test machine as a service of its manager, the
// way the product's setup installs the agent: its image path is the program in quotes followed by
// the service's name. Without a terminal it takes its script from the machine's request file, read
// at each start, takes further requests on its request pipe while it runs, and appends its reports
// to the machine's report file (AgentService.h, RequestPipe.h).
//
//   InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", {{{"op", "set-shutdown-password"}, ...}});
//   ASSERT_TRUE(agent.start());
//   auto commands = agent.waitForReports("command");
//   agent.request({{"op", "send"}, {"message", "AgentShutdownDetectedMsgStruct"}});
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "os/Types.h"
#include "support/ProgramRun.h"
#include "support/TestMachine.h"

namespace testsupport {

class InstalledAgent {
public:
    // Links the program into the machine, writes the requests and creates the service (started on
    // demand, with no dependencies). A set-shutdown-password request also stores its digest as the
    // tray's shutdown authorisation (ShutdownDigestSetting.h), as the setup does.
    InstalledAgent(const TestMachine& machine, const std::string& program, const std::string& serviceName,
                   const std::vector<nlohmann::json>& requests);

    // Starts the service and waits until it runs; false when it does not.
    bool start() const;
    // Sends the stop control; false when the manager refused it.
    bool stop() const;
    // The service's current state, or 0 when it cannot be read.
    os::DWORD state() const;
    // Waits until the service is in `state`; a wait that runs out says the state it saw last.
    ::testing::AssertionResult waitForState(os::DWORD state) const;
    // Hands `line` to the running service's request pipe, as `KWZTPNAgent --request` does (run as
    // the test's account, or as `user`), and returns how that program ended (status 0: the service
    // took it).
    ProgramRun request(const nlohmann::json& line, std::optional<uid_t> user = std::nullopt) const;

    // The reports of the kind `event` ("ready", "command", ...) once there are `count` of them, or
    // those there are when the wait for them gives up.
    std::vector<nlohmann::json> waitForReports(const std::string& event, std::size_t count = 1) const;

private:
    const TestMachine& machine_;
    std::string program_;
    std::wstring serviceName_;
};

}  // namespace testsupport
