#pragma once
// A program run to its end as a person runs it from a shell, for tests of what it tells them: its
// exit status, and what it wrote to its standard output and to its standard error.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs `run`, which runs a program to its end and returns its exit status, with the standard output
// and error of the test (which the program inherits) going to files.
ProgramRun captureProgramRun(const std::function<int()>& run);
// Runs `command` (its program searched in PATH) to its end, as captureProgramRun; a program that
// does not end in time fails the test and is killed.
ProgramRun runProgram(const std::vector<std::string>& command);

// `command` as run outside any machine: with OSLAYER_ROOT unset, or naming `folder` (which holds no
// machine).
std::vector<std::string> outsideMachine(const std::vector<std::string>& command,
                                        const std::optional<std::string>& folder = std::nullopt);
// The one line the os layer writes to the standard error of the program named `program` when it
// runs with OSLAYER_ROOT unset.
std::string unsetRootNotice(const std::string& program);

}  // namespace testsupport
