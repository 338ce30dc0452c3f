#pragma once
// The agent's loop over the writers of its command device, shared by the scripted program and the
// service: each writer's delivery goes to the stand-in until one of them, or the caller, ends it; in
// between, the notifications whose time-out passed are ended.
#include <atomic>
#include <cstdint>

#include "agent/AgentStandIn.h"
#include "os/Types.h"

namespace agent {

// Returns once `ending` is set; a shutdown the stand-in accepts sets it.
void serveDevice(os::HANDLE device, AgentStandIn& agentStandIn, std::atomic<bool>& ending);

std::uint32_t secondsNow();

}  // namespace agent
