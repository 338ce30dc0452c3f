#pragma once
// The command line of a service's image path. A quoted path names the program inside its quotes,
// and the rest of the text holds the program's arguments. An unquoted path is the program itself,
// blanks included: the manager never splits it at a blank to look for a program there, since a
// program put at "C:\Program.exe" would then run with the service's rights.
#include <optional>
#include <string>
#include <vector>

namespace os::daemon {

struct ServiceCommand {
    std::wstring program;  // a Windows path
    std::vector<std::wstring> arguments;
};

// None for an empty path, or a quote that is not closed.
std::optional<ServiceCommand> parseImagePath(const std::wstring& imagePath);

// Splits arguments as the C runtime splits a command line: blanks and tabs separate, double
// quotes group, a backslash before a quote escapes it (2n backslashes before a quote give n and
// the quote groups; 2n + 1 give n and a literal quote), other backslashes are literal.
std::vector<std::wstring> splitArguments(const std::wstring& text);

}  // namespace os::daemon
