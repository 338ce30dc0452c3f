/*
 * Runs programs to their end while the test process's standard output and error are captured to
 * files. It also builds commands and the expected notice for tests that run a program outside any
 * machine.
 */
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/StandardOutput.h"
#include "support/TestMachine.h"

namespace testsupport {

ProgramRun captureProgramRun(const std::function<int()>& run) {
    ProgramRun result;
    // The standard output capture is nested inside the standard error capture, so both descriptors
    // point at files while `run` executes and any child it starts inherits them.
    result.errors = captureStandardError([&] { result.output = captureStandardOutput([&] { result.status = run(); }); });
    return result;
}

ProgramRun runProgram(const std::vector<std::string>& command) {
    return captureProgramRun([&command] {
        ChildProcess program(command);
        // On a timeout the test fails without stopping, the program is killed and the run reports
        // -1.
        std::optional<int> status = program.wait(TestMachine::PROCESS_TIMEOUT);
        if (status) return *status;
        ADD_FAILURE() << command.front() << " did not end in time";
        program.kill();
        return -1;
    });
}

std::vector<std::string> outsideMachine(const std::vector<std::string>& command,
                                        const std::optional<std::string>& folder) {
    // The `env` program sets or removes the variable. For example, {"prog","x"} with folder
    // "/tmp/f" becomes env OSLAYER_ROOT=/tmp/f prog x, and without a folder it becomes env -u
    // OSLAYER_ROOT prog x.
    std::vector<std::string> full = {"env"};
    if (folder)
        full.push_back("OSLAYER_ROOT=" + *folder);
    else
        full.insert(full.end(), {"-u", "OSLAYER_ROOT"});
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

std::string unsetRootNotice(const std::string& program) {
    // Tests compare this text byte for byte, including the final newline.
    return program +
           ": OSLAYER_ROOT is not set, so this program runs outside any machine and its calls that need one fail "
           "(oslayer-machine create DIR makes a machine, OSLAYER_ROOT=DIR names it)\n";
}

}  // namespace testsupport
