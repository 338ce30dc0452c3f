/*
 * Turns a service's image path into a program and its arguments. parseImagePath skips leading
 * blanks and keeps an unquoted path whole. For a quoted path it takes the text between the first
 * pair of quotes and passes the rest to splitArguments.
 */
#include "machine-core/ImagePath.h"

namespace os::daemon {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::optional<ServiceCommand> parseImagePath(const std::wstring& imagePath) {
    std::size_t start = 0;
    while (start < imagePath.size() && isBlank(imagePath[start])) ++start;
    // An empty or all-blank path has no program.
    if (start == imagePath.size()) return std::nullopt;
    ServiceCommand command;
    if (imagePath[start] != L'"') {
        std::size_t end = imagePath.size();
        while (end > start && isBlank(imagePath[end - 1])) --end;
        command.program = imagePath.substr(start, end - start);
        return command;
    }
    std::size_t close = imagePath.find(L'"', start + 1);
    // An empty pair of quotes names no program and is refused like an unclosed quote.
    if (close == std::wstring::npos || close == start + 1) return std::nullopt;
    command.program = imagePath.substr(start + 1, close - start - 1);
    command.arguments = splitArguments(imagePath.substr(close + 1));
    return command;
}

std::vector<std::wstring> splitArguments(const std::wstring& text) {
    std::vector<std::wstring> arguments;
    std::wstring current;
    bool inArgument = false;
    bool quoted = false;
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            // Backslashes are counted, not copied, until the next character shows whether they
            // escape a quote.
            ++backslashes;
            inArgument = true;
            continue;
        }
        if (c == L'"') {
            // Three backslashes then a quote give one backslash and a literal quote; two
            // backslashes then a quote give one backslash and switch quoting.
            current.append(backslashes / 2, L'\\');
            if (backslashes % 2 == 1)
                current += L'"';
            else
                quoted = !quoted;
            backslashes = 0;
            inArgument = true;
            continue;
        }
        // Backslashes followed by anything but a quote are all literal.
        current.append(backslashes, L'\\');
        backslashes = 0;
        if (isBlank(c) && !quoted) {
            // inArgument lets an empty quoted argument "" still be pushed, while a run of blanks
            // pushes nothing.
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
            continue;
        }
        current += c;
        inArgument = true;
    }
    // Backslashes at the very end of the text are kept literally.
    current.append(backslashes, L'\\');
    if (inArgument) arguments.push_back(current);
    return arguments;
}

}  // namespace os::daemon
