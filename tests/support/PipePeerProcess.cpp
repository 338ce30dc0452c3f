/*
 * Starts the pipe peer program with its steps as arguments. When asOtherUser is set, commandAsUser
 * wraps the command so it runs as OTHER_USER_ID. The peer runs over a PipedProcess, and each read
 * or exit wait gets a fresh DEADLINE counted from that call.
 */
#include "support/PipePeerProcess.h"

#include <chrono>

#include "support/ChildProcess.h"
#include "support/TimeFactor.h"

namespace testsupport {

namespace {

// 20 seconds, scaled by scaledDeadline.
const std::chrono::milliseconds DEADLINE = scaledDeadline(std::chrono::seconds(20));

std::vector<std::string> peerCommand(const std::vector<std::string>& steps, bool asOtherUser) {
    std::vector<std::string> command = {PIPE_PEER_PROGRAM};
    command.insert(command.end(), steps.begin(), steps.end());
    return asOtherUser ? commandAsUser(OTHER_USER_ID, command) : command;
}

}  // namespace

PipePeerProcess::PipePeerProcess(const std::vector<std::string>& steps, bool asOtherUser)
    : process_(peerCommand(steps, asOtherUser)) {}

std::string PipePeerProcess::nextLine() {
    // A timeout and a line the peer printed empty both come back as an empty string.
    return process_.nextLine(PipedProcess::Clock::now() + DEADLINE).value_or(std::string());
}

void PipePeerProcess::resume() { process_.write("\n"); }

// A timeout gives -1, which no ended process reports, because PipedProcess gives 0 to 255 for
// exits and 128 plus the signal number otherwise.
int PipePeerProcess::waitForExit() { return process_.waitForExit(PipedProcess::Clock::now() + DEADLINE).value_or(-1); }

}  // namespace testsupport
