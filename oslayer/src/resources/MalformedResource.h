#pragma once
// A resource file that does not follow its format is a fault of the library, found only when the
// program first loads that resource. The call fails as Windows fails for bad resource data, and the
// person who made the library learns where the fault is from one line on the program's standard
// error.
#include <string>

namespace os::detail {

// Where and why a resource file was refused: `line` 0 for a binary file.
struct ResourceProblem {
    unsigned line = 0;
    std::string reason;
};

// Sets the last error to 13 (ERROR_INVALID_DATA) and writes the notice for `windowsPath`.
void refuseMalformedResource(const std::wstring& windowsPath, const ResourceProblem& problem);

}  // namespace os::detail
