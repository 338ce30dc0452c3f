/*
 * Builds the log folder path and paths of the form kind_name.extension inside it, and takes the
 * name back out of such a file name; getLogFilePath checks the name before composing, so only one
 * plain file name reaches the folder.
 */
#include "utility/LogFileNames.h"

#include <cwchar>

#include "platform/ConfigurationDirectory.h"
#include "platform/FileName.h"

namespace vq {

namespace {

constexpr wchar_t NAME_SEPARATOR = L'_';
constexpr wchar_t EXTENSION_SEPARATOR = L'.';
// Characters that would make the name a path, a drive or a pattern.
constexpr const wchar_t* REFUSED_CHARACTERS = L"\\/:*?";
constexpr const wchar_t* PARENT_FOLDER = L"..";

bool isControlCharacter(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

void getLogDirectory(std::wstring& out) {
    getConfigurationDirectory(out);
    out += PATH_SEPARATOR;
    out += LOG_FOLDER_NAME;
}

// Appends without clearing: kind "ui", name "a" and extension "log" add "ui_a.log".
void composeLogFileName(const std::wstring& kind, const std::wstring& extension, const std::wstring& name,
                        std::wstring& out) {
    out += kind;
    out += NAME_SEPARATOR;
    out += name;
    out += EXTENSION_SEPARATOR;
    out += extension;
}

bool isPlainLogName(const std::wstring& name) {
    // Any ".." anywhere is refused, so "a..b" fails too; a lone "." would name the folder itself.
    if (name.empty() || name == L"." || name.find(PARENT_FOLDER) != std::wstring::npos) return false;
    for (wchar_t c : name)
        if (isControlCharacter(c) || std::wcschr(REFUSED_CHARACTERS, c) != nullptr) return false;
    return true;
}

bool getLogFilePath(const std::wstring& logDirectory, const std::wstring& kind, const std::wstring& extension,
                    const std::wstring& name, std::wstring& out) {
    // Cleared first, so a refused name leaves out empty.
    out.clear();
    if (!isPlainLogName(name)) return false;
    out = logDirectory;
    out += PATH_SEPARATOR;
    composeLogFileName(kind, extension, name, out);
    return true;
}

bool parseLogFileName(const std::wstring& fileName, std::wstring& name) {
    const std::size_t prefix = std::wcslen(UI_EVENT_FILE_KIND) + 1;
    const std::size_t suffix = std::wcslen(LOG_FILE_EXTENSION) + 1;
    // Works by length alone; at least one character must stay between the two parts.
    if (fileName.size() <= prefix + suffix) return false;
    name = fileName.substr(prefix, fileName.size() - prefix - suffix);
    return true;
}

}  // namespace vq
