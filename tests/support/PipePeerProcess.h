#pragma once
// The pipe tests' peer: the program of tests/peers/PipePeer/PipePeer.cpp, started as a process of its
// own with a list of steps. The test reads the line each step prints and lets a paused peer go on.
// The process is killed, if it still runs, and reaped when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/PipedProcess.h"

namespace testsupport {

// The account a peer runs as when a test needs a client of another account.
constexpr uid_t OTHER_USER_ID = 65534;

class PipePeerProcess {
public:
    // `asOtherUser`: run as OTHER_USER_ID (through setpriv; the test must run as root).
    explicit PipePeerProcess(const std::vector<std::string>& steps, bool asOtherUser = false);

    pid_t pid() const { return process_.pid(); }
    // The next line the peer printed; empty when none came within a generous deadline.
    std::string nextLine();
    // Lets the peer go on from a "pause" step.
    void resume();
    // The exit status once the peer has ended; -1 when it did not end within the deadline.
    int waitForExit();

private:
    PipedProcess process_;
};

}  // namespace testsupport
