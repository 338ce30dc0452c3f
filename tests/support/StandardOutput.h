#pragma once
// What a piece of code writes to the process's standard output, for tests of console output.
#include <functional>
#include <string>

namespace testsupport {

// Runs `write` with the standard output (the descriptor and the C stream) going to a temporary
// file, and returns the bytes written.
std::string captureStandardOutput(const std::function<void()>& write);

}  // namespace testsupport
