// Folder searches: FindFirstFileW, FindNextFileW, FindClose.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <vector>

#include "base/HandleTable.h"
#include "base/HostFiles.h"
#include "base/Machine.h"
#include "base/ShortNames.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/PlainMutex.h"
#include "os/Text.h"

namespace os {

namespace {

// After this prefix, splitPattern splits only at "\".
const std::wstring LONG_PATH_PREFIX = L"\\\\?\\";
// A pattern ending in ".*" is also tried without that ending, so "*.*" matches "README".
const std::wstring ANY_EXTENSION = L".*";
constexpr const wchar_t* WILDCARDS = L"*?";
// A full path of exactly this length is a drive root, and searches there report no "." or "..".
constexpr std::size_t DRIVE_ROOT_LENGTH = 3;  // "C:\"

// The names found, handed out one by one.
class FileSearch : public detail::KernelObject {
public:
    // Every matching record is gathered before the handle exists; the object only hands them out.
    explicit FileSearch(std::vector<WIN32_FIND_DATAW> found) : found_(std::move(found)) {}

    // The lock lets one handle be used from several threads. Each record is returned once, in
    // order, and the call returns false once all are used.
    bool next(WIN32_FIND_DATAW& data) {
        PlainLock guard(lock_);
        if (next_ >= found_.size()) return false;
        data = found_[next_++];
        return true;
    }

private:
    PlainMutex lock_;
    std::vector<WIN32_FIND_DATAW> found_ GUARDED_BY(lock_);
    std::size_t next_ GUARDED_BY(lock_) = 0;
};

// "*" stands for any run of characters, "?" for one; both texts in upper case.
bool matchesWildcards(const std::wstring& pattern, const std::wstring& name) {
    // A greedy match that backtracks to the most recent "*". For "A*C" against "ABC": "A" matches,
    // "*" records star=1 and resume=1, "C" fails on "B", then the retry moves n to 2 and "C"
    // matches.
    std::size_t p = 0, n = 0;
    std::size_t star = std::wstring::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// As Windows matches: without regard to case, and a pattern that ends with ".*" ("*.*") also
// matches names without an extension.
bool matchesPattern(const std::wstring& upperPattern, const std::wstring& name) {
    // Only the name is upper-cased here; the caller passes the pattern already upper-cased.
    std::wstring upper = toUpperUnicode(name);
    if (matchesWildcards(upperPattern, upper)) return true;
    std::size_t size = upperPattern.size();
    return size >= ANY_EXTENSION.size() && upperPattern.compare(size - ANY_EXTENSION.size(), ANY_EXTENSION.size(), ANY_EXTENSION) == 0 &&
           matchesWildcards(upperPattern.substr(0, size - ANY_EXTENSION.size()), upper);
}

FILETIME creationTimeOf(const std::string& hostPath, const struct stat& info) {
    struct statx extended;
    // The birth time is used only when statx reports one in its mask. Otherwise the modification
    // time stands in as the creation time.
    if (statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME) != 0)
        return detail::fileTimeOf(timespec{extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec});
    return detail::fileTimeOf(info.st_mtim);
}

void copyName(const std::wstring& name, WCHAR* target, std::size_t room) {
    // The name is cut to room - 1 characters and always terminated, so room must be at least 1.
    std::size_t length = std::min(name.size(), room - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), target);
    target[length] = L'\0';
}

// The find record of a host entry; false when it cannot be examined (a dangling link).
bool describe(const std::string& hostPath, const std::wstring& name, const std::wstring& shortName,
              WIN32_FIND_DATAW& data) {
    struct stat info;
    // stat follows links, so a link is described by its target, and a dangling link is skipped.
    if (stat(hostPath.c_str(), &info) != 0) return false;
    data = WIN32_FIND_DATAW();
    data.dwFileAttributes = detail::fileAttributesOf(info);
    data.ftCreationTime = creationTimeOf(hostPath, info);
    data.ftLastAccessTime = detail::fileTimeOf(info.st_atim);
    data.ftLastWriteTime = detail::fileTimeOf(info.st_mtim);
    // Folders keep a size of zero from the zeroed record.
    if (!S_ISDIR(info.st_mode)) {
        auto size = static_cast<ULONGLONG>(info.st_size);
        // Example: 5 GiB (0x140000000) gives a high part of 1 and a low part of 0x40000000.
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    }
    copyName(name, data.cFileName, MAX_PATH);
    // An entry without an alias gets an empty alternate name.
    copyName(shortName, data.cAlternateFileName, sizeof data.cAlternateFileName / sizeof(WCHAR));
    return true;
}

struct SearchPattern {
    std::wstring folder;  // a Windows path ("." for the current directory)
    std::wstring names;   // the last component, wildcards allowed
};

// Splits at the last separator ("\" only after "\\?\"); wildcards are allowed in the last
// component only (123 otherwise).
bool splitPattern(const std::wstring& pattern, SearchPattern& split) {
    // Examples: "C:\dir\*.txt" gives folder "C:\dir\" and names "*.txt"; "*.txt" gives folder ".";
    // "C:*.txt" gives folder "C:".
    bool literal = pattern.compare(0, LONG_PATH_PREFIX.size(), LONG_PATH_PREFIX) == 0;
    std::size_t separator = pattern.find_last_of(literal ? L"\\" : L"\\/");
    std::size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    if (nameStart == 0 && pattern.size() >= 2 && pattern[1] == L':') nameStart = 2;  // "C:*.txt"
    split.folder = nameStart == 0 ? std::wstring(L".") : pattern.substr(0, nameStart);
    split.names = pattern.substr(nameStart);
    // The wildcard check starts after "\\?\", so the prefix's own "?" is not taken as a wildcard.
    std::size_t folderStart = literal ? LONG_PATH_PREFIX.size() : 0;
    if (split.folder.find_first_of(WILDCARDS, folderStart) != std::wstring::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

// Names equal apart from case are ordered by an exact comparison, so the order never depends on
// how the folder listed them.
bool byUpperCaseName(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    int order = compareNoCase(a.cFileName, b.cFileName);
    return order != 0 ? order < 0 : std::wcscmp(a.cFileName, b.cFileName) < 0;
}

// Every entry of the folder that matches, in the order Windows reports them.
std::vector<WIN32_FIND_DATAW> search(const std::string& hostFolder, bool driveRoot, const std::wstring& names) {
    const std::wstring upperPattern = toUpperUnicode(names);
    std::vector<WIN32_FIND_DATAW> found;
    WIN32_FIND_DATAW data;
    // "." and ".." come first, outside drive roots only, and ".." is described by the parent
    // folder.
    if (!driveRoot) {
        if (matchesPattern(upperPattern, L".") && describe(hostFolder, L".", L"", data)) found.push_back(data);
        if (matchesPattern(upperPattern, L"..") && describe(detail::hostFolderOf(hostFolder), L"..", L"", data))
            found.push_back(data);
    }
    const std::size_t ordered = found.size();
    std::map<std::string, std::wstring> shortNames = detail::shortNamesIn(hostFolder);
    for (const std::string& entry : detail::folderEntries(hostFolder)) {
        std::wstring name = utf8ToWide(entry);
        auto shortName = shortNames.find(entry);
        std::wstring alias = shortName == shortNames.end() ? std::wstring() : shortName->second;
        // An entry matches by either its long name or its short alias.
        if (!matchesPattern(upperPattern, name) && (alias.empty() || !matchesPattern(upperPattern, alias))) continue;
        if (describe(detail::joinHost(hostFolder, entry), name, alias, data)) found.push_back(data);
    }
    // Only entries after "." and ".." are sorted; those two keep their place at the front.
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(ordered), found.end(), byUpperCaseName);
    return found;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    SearchPattern split;
    if (!splitPattern(pattern, split)) return INVALID_HANDLE_VALUE;
    std::string hostFolder = detail::hostPathFromWindows(split.folder);
    if (hostFolder.empty()) return INVALID_HANDLE_VALUE;
    if (!detail::isHostFolder(hostFolder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool driveRoot = detail::fullWindowsPath(split.folder).size() == DRIVE_ROOT_LENGTH;
    std::vector<WIN32_FIND_DATAW> found;
    // A pattern ending in a separator has no names, so it finds nothing and fails with
    // ERROR_FILE_NOT_FOUND.
    if (!split.names.empty()) found = search(hostFolder, driveRoot, split.names);
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto searchObject = std::make_shared<FileSearch>(std::move(found));
    // The first record is consumed here, so FindNextFileW continues from the second.
    searchObject->next(*data);
    return detail::insertHandle(searchObject);
}

BOOL FindNextFileW(HANDLE searchHandle, WIN32_FIND_DATAW* data) {
    // A handle that is not a search fails before data is checked.
    auto searchObject = detail::findHandleAs<FileSearch>(searchHandle);
    if (!searchObject) return FALSE;
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Running out returns ERROR_NO_MORE_FILES. The handle stays in the table until FindClose.
    if (!searchObject->next(*data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE searchHandle) {
    // The kind is checked first, so FindClose never removes a handle of another object.
    if (!detail::findHandleAs<FileSearch>(searchHandle)) return FALSE;
    detail::removeHandle(searchHandle);
    return TRUE;
}

}  // namespace os
