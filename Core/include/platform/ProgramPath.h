#pragma once
// The path of the running program's file, as the runtime holds it from the program's start.
#include <string>

namespace vq {

// The full path of the program's module file as it was started, grown until it fits; empty when it
// cannot be read.
std::wstring getProgramModulePath();

// The full path of the program file as it was started. When that cannot be read, the process's
// own image path (upper case, resolved), or UNKNOWN_IMAGE_PATH when that cannot be read either.
std::wstring getProgramPath();

}  // namespace vq
