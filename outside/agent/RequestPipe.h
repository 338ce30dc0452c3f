#pragma once
// The agent service's own pipe for requests while it runs: "\\.\pipe\" + name prefix +
// "TPN_AgentRequests", served with the transport of the user-interface channel (one message per
// connection, both sides acknowledge with "OK"). A message holds one or more request lines, carried
// out in order as lines of the service's start script are. Only the system account and the
// service's own account may write (the transport disconnects anyone else unread).
//
// A test or the demo sends with `KWZTPNAgent --request LINE` (sendRequest below).
#include <atomic>
#include <string>
#include <thread>

#include "agent/AgentStandIn.h"
#include "utility/NamedPipe.h"

namespace agent {

std::wstring requestPipeName(const std::wstring& namePrefix);

class RequestPipe {
public:
    // Serves the pipe on a thread of its own until `ending` is set; a request that ends the agent
    // sets it.
    RequestPipe(const std::wstring& namePrefix, AgentStandIn& agentStandIn, std::atomic<bool>& ending);
    // Sets `ending`, wakes the thread and joins it.
    ~RequestPipe();
    RequestPipe(const RequestPipe&) = delete;
    RequestPipe& operator=(const RequestPipe&) = delete;

    // False when the pipe could not be made (another agent of the machine serves it).
    bool serving() const { return serving_; }

private:
    void serve();

    const std::wstring name_;
    AgentStandIn& agentStandIn_;
    std::atomic<bool>& ending_;
    vq::NamedPipe pipe_;
    bool serving_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Delivers `requests` (one or more lines) to the running service's pipe; 0, or the Win32 code of
// the step that failed.
os::DWORD sendRequest(const std::wstring& namePrefix, const std::string& requests);

}  // namespace agent
