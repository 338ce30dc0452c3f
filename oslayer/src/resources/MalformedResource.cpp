/*
 * Builds a one-line notice from the short program name, the resource's path as UTF-8, its line
 * when there is one, and the reason, then writes it to standard error and sets ERROR_INVALID_DATA.
 */
#include "resources/MalformedResource.h"

#include <unistd.h>

#include <cerrno>

#include "foundation/WriteAll.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace os::detail {

void refuseMalformedResource(const std::wstring& windowsPath, const ResourceProblem& problem) {
    std::string where = wideToUtf8(windowsPath);
    if (problem.line != 0) where += ", line " + std::to_string(problem.line);
    const std::string notice = std::string(program_invocation_short_name) + ": the resource " + where +
                               " is refused: " + problem.reason + "\n";
    writeAll(STDERR_FILENO, notice.data(), notice.size());
    SetLastError(ERROR_INVALID_DATA);
}

}  // namespace os::detail
