#pragma once
// The agent stand-in of a tray dialog test, started only when a test needs the agent: the tray's
// command channel registered with it, and the commands it got, one after the other.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "Kernel/ExternCmdChannel.h"
#include "support/AgentProcess.h"

namespace traytest {

class AgentForDialogs {
public:
    // The stand-in runs and `channel` holds a client id with primary access.
    void registerWith(vq::ExternCmdChannel& channel) {
        agent_.emplace(AGENT_PROGRAM);
        ASSERT_TRUE(channel.initialize());
        channel.setClientId(9);
        channel.setAccessLevel(2);
    }

    // The next command the agent got: its class name, then its fields in wire order; null when none
    // came (or the stand-in was never started).
    nlohmann::json nextCommand() {
        const std::optional<nlohmann::json> command = agent_ ? agent_->nextEvent("command") : std::nullopt;
        if (!command) return nullptr;
        return nlohmann::json{(*command)["name"], (*command)["fields"]};
    }

private:
    std::optional<testsupport::AgentProcess> agent_;
};

}  // namespace traytest
