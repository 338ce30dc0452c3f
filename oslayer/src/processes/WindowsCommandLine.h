#pragma once
// A Windows command line taken apart as the C runtime takes it apart for a program's main.
#include <optional>
#include <string>
#include <vector>

namespace os::detail {

struct CommandLine {
    // The first token: the text up to the first blank or tab outside quotes, without its quotes;
    // no backslash is special in it. It names the program and is its first argument.
    std::wstring program;
    // The further tokens (machine-core/ImagePath.h's splitArguments).
    std::vector<std::wstring> arguments;
};

// Nothing for a line that holds only blanks.
std::optional<CommandLine> splitCommandLine(const std::wstring& line);

}  // namespace os::detail
