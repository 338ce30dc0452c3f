// The shell's opening of files: FindExecutableW and ShellExecuteW.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Processes.h"
#include "os/Shell.h"
#include "os/System.h"
#include "os/Text.h"
#include "shell/FileAssociations.h"

namespace os {

namespace {

HINSTANCE shellResult(int value) { return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(value)); }

// The shell's small result for a Win32 failure, with that failure as the last error.
HINSTANCE shellFailure(DWORD error) {
    SetLastError(error);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_NOT_ENOUGH_MEMORY:
            return shellResult(static_cast<int>(error));
        case ERROR_BAD_EXE_FORMAT:
            return shellResult(static_cast<int>(ERROR_BAD_FORMAT));
        default:
            return shellResult(SE_ERR_NOASSOC);
    }
}

// The command line that opens the target: a program with the parameters, a document through its
// type's command, with "%1" (or, when the command has none, an appended argument) naming it.
std::wstring openingCommand(const detail::ShellTarget& target, LPCWSTR parameters) {
    const std::wstring quoted = L"\"" + target.file + L"\"";
    if (target.program) {
        std::wstring line = quoted;
        if (parameters != nullptr && *parameters != L'\0') line += L" " + std::wstring(parameters);
        return line;
    }
    std::wstring line = target.command;
    const std::size_t mark = line.find(L"%1");
    if (mark == std::wstring::npos) return line + L" " + quoted;
    // A command that quotes "%1" itself gets the bare path.
    const bool quotedMark = mark > 0 && line[mark - 1] == L'"';
    return line.replace(mark, 2, quotedMark ? target.file : quoted);
}

}  // namespace

HINSTANCE FindExecutableW(LPCWSTR file, LPCWSTR directory, LPWSTR result) {
    if (result == nullptr) return shellFailure(ERROR_INVALID_PARAMETER);
    *result = L'\0';
    detail::ShellTarget target;
    if (DWORD missing = detail::findShellTarget(file, directory, target)) return shellFailure(missing);
    const std::wstring program = target.program ? target.file : detail::commandProgram(target.command);
    const std::size_t length = std::min<std::size_t>(program.size(), MAX_PATH - 1);
    std::copy_n(program.begin(), length, result);
    result[length] = L'\0';
    return shellResult(SHELL_SUCCESS_RESULT);
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int) {
    if (verb != nullptr && !equalsNoCase(verb, L"open")) return shellFailure(detail::ERROR_NO_ASSOCIATION);
    detail::ShellTarget target;
    if (DWORD missing = detail::findShellTarget(file, directory, target)) return shellFailure(missing);
    std::wstring line = openingCommand(target, parameters);
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory != nullptr && *directory != L'\0' ? directory : nullptr, &startup, &started))
        return shellFailure(GetLastError());
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return shellResult(SHELL_SUCCESS_RESULT);
}

}  // namespace os
