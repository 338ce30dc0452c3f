/*
 * Finds the log folder in two steps. It first reads the data folder from the registry and keeps it
 * only when it names an existing folder. Otherwise it takes the folder part of the program path,
 * and either way "\log" is appended.
 */
#include "LogDirectory.h"

#include <vector>

#include "RegistryKey.h"
#include "WatcherLimits.h"
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "platform/ProgramPath.h"

namespace watcher {

namespace {

constexpr const wchar_t* APP_DATA_VALUE = L"AppDataDirectory";
constexpr const wchar_t* LOG_FOLDER = L"\\log";

bool isFolder(const std::wstring& path) {
    const os::DWORD attributes = os::GetFileAttributesW(path.c_str());
    return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring appDataDirectory() {
    RegistryKey key;
    if (os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, PRODUCT_KEY, 0, os::KEY_QUERY_VALUE, key.out()) != 0) return {};
    // Room for PROGRAM_PATH_CHARACTERS UTF-16 units; a longer value makes the query fail, and the
    // program folder is used instead.
    std::vector<os::BYTE> data(PROGRAM_PATH_CHARACTERS * sizeof(char16_t));
    os::DWORD size = static_cast<os::DWORD>(data.size());
    os::DWORD type = 0;
    if (os::RegQueryValueExW(key.get(), APP_DATA_VALUE, nullptr, &type, data.data(), &size) != 0 ||
        type != os::REG_SZ)
        return {};
    std::wstring folder = os::fromUtf16le(data.data(), size);
    while (!folder.empty() && folder.back() == L'\0') folder.pop_back();
    return isFolder(folder) ? folder : std::wstring();
}

std::wstring programFolder() {
    const std::wstring folder = vq::getProgramPath();
    const std::size_t separator = folder.find_last_of(L'\\');
    // A program path with no backslash gives an empty folder, which leaves "\log" alone as the
    // result.
    return separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator);
}

}  // namespace

std::wstring watcherLogDirectory() {
    std::wstring folder = appDataDirectory();
    if (folder.empty()) folder = programFolder();
    return folder + LOG_FOLDER;
}

}  // namespace watcher
