/*
 * Works out what the shell should open for a file. The name is joined to the directory when
 * relative, made a full path and checked to exist. ".exe" and ".com" files are their own program.
 * Any other file's extension is looked up under HKEY_CLASSES_ROOT for its class, then that class's
 * shell\open\command default value. commandProgram then rejects a command that names no program.
 */
#include "shell/FileAssociations.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Machine.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Registry.h"
#include "os/System.h"
#include "os/Text.h"

namespace os::detail {

namespace {

bool isRelative(const std::wstring& path) {
    // A drive letter with colon makes a path not relative even without a backslash, so "C:foo" is
    // never joined to the directory.
    const bool drive = path.size() >= 2 && path[1] == L':';
    return !drive && (path.empty() || (path[0] != L'\\' && path[0] != L'/'));
}

// The extension of the path's last name, with its dot; empty when it has none.
std::wstring extensionOf(const std::wstring& path) {
    const std::size_t nameStart = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    // A dot before the last separator belongs to a folder: in "C:\a.b\c" the dot is at 4 and the
    // name starts at 6, so the result is empty.
    if (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart)) return std::wstring();
    return path.substr(dot);
}

// The default value of a key below HKEY_CLASSES_ROOT, as text with its variables expanded; nothing
// when the key or value is missing or not text.
std::optional<std::wstring> classesText(const std::wstring& subKey) {
    UniqueRegistryKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and only learns the type and the byte size.
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // Registry texts are UTF-16LE, usually with their terminator.
    std::string data(size, '\0');
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text = fromUtf16le(data.data(), size);
    // Cuts at the first terminator; with none, find gives npos and min keeps the whole text.
    text.resize(std::min(text.size(), text.find(L'\0')));
    if (text.empty()) return std::nullopt;
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    std::vector<wchar_t> expanded(needed, L'\0');
    // The count includes the terminator; a failed call or a changed count falls back to the
    // unexpanded text.
    if (needed == 0 || ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed) != needed) return text;
    return std::wstring(expanded.data());
}

}  // namespace

DWORD findShellTarget(LPCWSTR file, LPCWSTR directory, ShellTarget& target) {
    if (file == nullptr || *file == L'\0') return ERROR_FILE_NOT_FOUND;
    std::wstring path = file;
    if (directory != nullptr && *directory != L'\0' && isRelative(path)) path = std::wstring(directory) + L"\\" + path;
    target.file = fullWindowsPath(path);
    if (target.file.empty()) return GetLastError();
    // A missing file or folder returns the error of this check.
    if (GetFileAttributesW(target.file.c_str()) == INVALID_FILE_ATTRIBUTES) return GetLastError();
    const std::wstring extension = extensionOf(target.file);
    target.program = equalsNoCase(extension, L".exe") || equalsNoCase(extension, L".com");
    if (target.program) return ERROR_SUCCESS;
    std::optional<std::wstring> fileClass = extension.empty() ? std::nullopt : classesText(extension);
    std::optional<std::wstring> command = fileClass ? classesText(*fileClass + L"\\shell\\open\\command") : std::nullopt;
    // A blank command, or one with an unclosed quote, counts as having no association.
    if (!command || commandProgram(*command).empty()) return ERROR_NO_ASSOCIATION;
    target.command = *command;
    return ERROR_SUCCESS;
}

std::wstring commandProgram(const std::wstring& command) {
    const std::size_t start = command.find_first_not_of(L" \t");
    if (start == std::wstring::npos) return std::wstring();
    if (command[start] == L'"') {
        const std::size_t close = command.find(L'"', start + 1);
        // For "\"C:\p\a.exe\" %1" this gives C:\p\a.exe; an unclosed quote gives empty text.
        return close == std::wstring::npos ? std::wstring() : command.substr(start + 1, close - start - 1);
    }
    const std::size_t end = command.find_first_of(L" \t", start);
    return command.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

}  // namespace os::detail
