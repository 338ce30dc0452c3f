#pragma once
// The path of the running program's file, as the runtime holds it from the program's start.
#include <string>

namespace vq {

// The full path of the program file; empty when it cannot be read.
std::wstring getProgramPath();

}  // namespace vq
