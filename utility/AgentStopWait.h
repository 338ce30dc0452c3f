#pragma once
// After a shutdown command: polls the agent service's state until it has stopped or the time-out
// has passed. The reader is the agent service status reader; tests hand in their own.
#include <memory>
#include <ostream>
#include <string>

#include "os/Types.h"

namespace commandutility {

class AgentStateReader {
public:
    virtual ~AgentStateReader() = default;
    // As the agent service status reader: false with a text saying why.
    virtual bool open(std::wstring& errorText) = 0;
    virtual bool queryState(os::DWORD& state, std::wstring& errorText) = 0;
};

// The reader of the machine's service control manager.
std::unique_ptr<AgentStateReader> makeServiceStateReader();

struct StopWaitTimings {
    os::DWORD pollIntervalMs = 654;  // the first query comes one interval after the open
};

// Writes what it saw to `out` and gives the call's result: 0 when the service was seen stopped,
// -1 when the time-out passed first, -2 when its state could not be read. At least one query is
// made whatever the time-out; the clock is read in whole seconds.
int waitForAgentStop(AgentStateReader& reader, int timeoutSeconds, std::ostream& out,
                     const StopWaitTimings& timings = {});

}  // namespace commandutility
