#pragma once
// What a piece of code, or a program it runs, writes to the process's standard output or standard
// error, for tests of console output.
#include <functional>
#include <string>

namespace testsupport {

// Runs `write` with the standard output (the descriptor and the C stream) going to a temporary
// file, and returns the bytes written.
std::string captureStandardOutput(const std::function<void()>& write);
// The same for the standard error.
std::string captureStandardError(const std::function<void()>& write);

}  // namespace testsupport
