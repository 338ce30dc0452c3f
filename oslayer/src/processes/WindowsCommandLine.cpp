/*
 * Splits a Windows command line into the program token and the remaining arguments. Leading blanks
 * and tabs are skipped, quotes only group the first token, and the text after it goes to
 * splitArguments.
 */
#include "processes/WindowsCommandLine.h"

#include "machine-core/ImagePath.h"

namespace os::detail {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::optional<CommandLine> splitCommandLine(const std::wstring& line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    if (start == line.size()) return std::nullopt;
    CommandLine split;
    bool quoted = false;
    std::size_t rest = start;
    // Stops at the first blank or tab outside quotes; an unclosed quote runs the token to the end
    // of the line.
    for (; rest < line.size() && (quoted || !isBlank(line[rest])); ++rest) {
        if (line[rest] == L'"')
            quoted = !quoted;
        else
            split.program += line[rest];
    }
    split.arguments = daemon::splitArguments(line.substr(rest));
    return split;
}

}  // namespace os::detail
