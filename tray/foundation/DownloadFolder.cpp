/*
 * Locates the download folder and decides whether a file lies inside it. The folder is brought to
 * its full path, and the file to the final path its open handle reports, both without the
 * long-path prefix. The file's path must then begin, ignoring case, with the folder plus a
 * backslash.
 */
#include "foundation/DownloadFolder.h"

#include <vector>

#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/SpecialFolders.h"

namespace tray {

namespace {

constexpr const wchar_t* LONG_PATH_PREFIX = L"\\\\?\\";

// The two paths are compared as they read without the long-path prefix either may carry.
std::wstring withoutLongPathPrefix(std::wstring path) {
    // rfind from position 0 is a starts-with test; 4 is the prefix's length.
    if (path.rfind(LONG_PATH_PREFIX, 0) == 0) path.erase(0, 4);
    return path;
}

// The full form of a path ("." and ".." resolved, no long-path prefix); empty when it has none.
std::wstring fullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(os::MAX_PATH);
    os::DWORD length = os::GetFullPathNameW(path.c_str(), static_cast<os::DWORD>(buffer.size()), buffer.data(), nullptr);
    // A buffer that is too small makes the call return the size needed, terminator included, so
    // the second call uses that size; a result that still does not fit gives empty.
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = os::GetFullPathNameW(path.c_str(), static_cast<os::DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    if (length == 0 || length >= buffer.size()) return std::wstring();
    return withoutLongPathPrefix(std::wstring(buffer.data(), length));
}

// Where the file at `path` really lies; empty when it cannot be opened.
std::wstring finalPath(const std::wstring& path) {
    // Opened with every sharing mode, so a file another process holds open can still be resolved;
    // OPEN_EXISTING creates nothing.
    os::UniqueKernelHandle file(os::CreateFileW(path.c_str(), os::GENERIC_READ,
                                                os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE,
                                                nullptr, os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::wstring();
    // With no buffer the call returns the length needed including the terminator. With the buffer
    // it returns the length without the terminator, hence length >= needed counts as failure.
    const os::DWORD needed = os::GetFinalPathNameByHandleW(file.get(), nullptr, 0, 0);
    if (needed == 0) return std::wstring();
    std::vector<wchar_t> buffer(needed);
    const os::DWORD length = os::GetFinalPathNameByHandleW(file.get(), buffer.data(), needed, 0);
    if (length == 0 || length >= needed) return std::wstring();
    return withoutLongPathPrefix(std::wstring(buffer.data(), length));
}

}  // namespace

std::wstring getDownloadFolder() {
    std::wstring dataFolder;
    vq::getAppDataDirectory(dataFolder);
    if (dataFolder.empty()) return std::wstring();
    return dataFolder + L"\\" + DOWNLOAD_FOLDER_NAME;
}

bool resolveDownloadedFile(const std::wstring& path, std::wstring& resolved) {
    resolved.clear();
    const std::wstring folder = fullPath(getDownloadFolder());
    if (folder.empty()) return false;
    const std::wstring final = finalPath(path);
    if (final.empty()) return false;
    // The trailing backslash refuses a sibling such as ...\Updates2\a.exe, and the size test
    // refuses the folder itself.
    const std::wstring inside = folder + L"\\";
    if (final.size() <= inside.size() || !os::equalsNoCase(final.substr(0, inside.size()), inside)) return false;
    resolved = final;
    return true;
}

}  // namespace tray
