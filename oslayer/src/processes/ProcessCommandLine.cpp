// GetCommandLineW (os/Processes.h): the host keeps a process's arguments apart, so the one text
// Windows keeps is put together again from them, quoted so that the C runtime's rules give back
// the same arguments.
#include <fstream>
#include <iterator>
#include <string>

#include "os/Processes.h"
#include "os/Text.h"

namespace os {

namespace {

bool needsQuotes(const std::wstring& argument) {
    return argument.empty() || argument.find_first_of(L" \t\"") != std::wstring::npos;
}

// The argument as the C runtime reads it back: inside quotes, 2n backslashes before a quote give n
// and 2n + 1 give n and the quote itself.
std::wstring quoted(const std::wstring& argument) {
    if (!needsQuotes(argument)) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring readCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::wstring line;
    std::size_t start = 0;
    for (bool first = true; start < bytes.size(); first = false) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        const std::wstring argument = utf8ToWide(bytes.substr(start, end - start));
        if (!first) line += L' ';
        // The program's token has no escapes: only its quotes group it.
        line += first ? (argument.find_first_of(L" \t") == std::wstring::npos ? argument : L"\"" + argument + L"\"")
                      : quoted(argument);
        start = end + 1;
    }
    return line;
}

}  // namespace

LPCWSTR GetCommandLineW() {
    static const std::wstring line = readCommandLine();
    return line.c_str();
}

}  // namespace os
