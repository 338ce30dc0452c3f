/*
 * Passes a FileName's text to the matching wide-character Windows or CRT file calls and returns
 * their results unchanged, with createDirectory added on top.
 */
#include "platform/FileCalls.h"

namespace vq {

os::HANDLE createFile(const FileName& path, os::DWORD access, os::DWORD shareMode, os::SECURITY_ATTRIBUTES* security,
                      os::DWORD creationDisposition, os::DWORD flagsAndAttributes, os::HANDLE templateFile) {
    return os::CreateFileW(path.c_str(), access, shareMode, security, creationDisposition, flagsAndAttributes,
                           templateFile);
}

os::BOOL deleteFile(const FileName& path) { return os::DeleteFileW(path.c_str()); }

os::DWORD getFileAttributes(const FileName& path) { return os::GetFileAttributesW(path.c_str()); }

// GetFileAttributesW fails for any error, so a path that exists but cannot be queried also reports
// false.
bool fileExists(const FileName& path) { return getFileAttributes(path) != os::INVALID_FILE_ATTRIBUTES; }

std::FILE* openFile(const FileName& path, const wchar_t* mode) { return os::_wfopen(path.c_str(), mode); }

os::HANDLE findFirstFile(const FileName& pattern, os::WIN32_FIND_DATAW* data) {
    return os::FindFirstFileW(pattern.c_str(), data);
}

int makeDirectory(const FileName& path) { return os::_wmkdir(path.c_str()); }

os::BOOL moveFile(const FileName& source, const FileName& target, os::DWORD flags) {
    // An empty target is passed as null, which MoveFileExW takes as a deletion of the source.
    return os::MoveFileExW(source.c_str(), target.empty() ? nullptr : target.c_str(), flags);
}

// Drops one trailing separator before _wmkdir, so "C:\Data\" becomes "C:\Data". It makes only the
// last folder and returns false when _wmkdir fails, including when the folder already exists.
bool createDirectory(const StackStringTempl<>& path) {
    StackStringTempl<> folder(path);
    const int last = folder.length() - 1;
    if (last >= 0 && *folder.charAt(last) == PATH_SEPARATOR) folder.replace(last, 1, std::wstring());
    return makeDirectory(folder) == 0;
}

}  // namespace vq
