#pragma once
// One call of the command utility: banner, command line, the command sent to the agent through the
// external command channel with the command programs' client id, and after a shutdown with a
// time-out the wait for the agent service to stop. The result is one of the codes of
// UtilityTexts.h. Core errors thrown inside reach the caller; the exported entry catches them.
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "AgentStopWait.h"
#include "Kernel/ExternCmdChannel.h"

namespace commandutility {

struct UtilityEnvironment {
    std::ostream& out;
    // The password when the command line lacks it.
    std::function<std::wstring()> askPassword;
    std::function<std::unique_ptr<AgentStateReader>()> makeStateReader;
    vq::ExternCmdTimeouts channelTimeouts{};
    StopWaitTimings waitTimings{};
};

int runUtility(int argc, const wchar_t* const* argv, const UtilityEnvironment& environment);

// The console prompt: "Enter password: " on the console, one line of standard input without its
// line end and without echo on a terminal, cut after the length of an argument.
std::wstring promptForPassword();

}  // namespace commandutility
