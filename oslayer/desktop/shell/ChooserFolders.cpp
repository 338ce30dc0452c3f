/*
 * Turns a Windows-style path such as "C:\Games\Old" into a walk over the host folders below the
 * machine's "drive_<letter>" folders, and lists what a chooser may show there. open() checks the
 * path's form, then opens one name at a time relative to the folder already open. Each name is
 * found as on disk without regard to case, and after each step the real path must still lie inside
 * the drive. entriesOf() then lists the last folder, keeping a link only when its target stays in
 * the drive. matchesPatterns() and wildcardMatch() decide which files a filter lets through.
 */
#include "ChooserFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "foundation/UniqueFd.h"
#include "os/Text.h"

namespace os::desktop {

namespace {

// The longest path a chooser opens, in characters (MAX_PATH).
constexpr std::size_t MAX_CHOOSER_PATH = 260;

// The host folder of a drive: machine folder "/m" and letter 'C' give "/m/drive_c"; the letter is
// lowered, so 'c' and 'C' name the same folder.
std::string driveFolderOf(const std::string& machineFolder, wchar_t letter) {
    return machineFolder + "/drive_" + static_cast<char>(lowerAscii(letter));
}

// The resolved host path of an open folder, as the kernel knows it (links followed).
std::string realPathOf(int fd) {
    // One byte of the buffer is kept back and the string is built from the returned length, so no
    // terminator is needed; an unreadable link gives an empty path.
    char resolved[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), resolved, sizeof resolved - 1);
    if (length <= 0) return std::string();
    return std::string(resolved, static_cast<std::size_t>(length));
}

// A plain prefix test would put "/m/drive_cx" under "/m/drive_c", so the next character must be
// '/'; the root itself counts as within.
bool isWithin(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// A host name as the chooser shows it; nothing for a name that is not UTF-8.
bool shownName(const std::string& hostName, std::wstring& out) {
    // The name is converted to wide and back, and only a name that survives the round trip
    // unchanged is shown, so bytes that are not UTF-8 never reach the chooser or come back
    // altered.
    out = utf8ToWide(hostName);
    return wideToUtf8(out) == hostName;
}

// The name under which `wanted` exists in the open folder: the exact name, else the first equal to
// it without regard to case (in byte order), as Windows finds names.
std::string nameOnDisk(int folder, const std::wstring& wanted) {
    const std::string exact = wideToUtf8(wanted);
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW lets a link count as existing under its exact name even when its target
    // is missing.
    if (::fstatat(folder, exact.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    // fdopendir takes over the descriptor it is given and closedir closes it, so the listing works
    // on a duplicate and `folder` stays open for the caller; if fdopendir fails, the duplicate is
    // closed here.
    const int listing = ::dup(folder);
    if (listing < 0) return std::string();
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listing), ::closedir);
    if (!directory) {
        ::close(listing);
        return std::string();
    }
    std::string found;
    while (const dirent* entry = ::readdir(directory.get())) {
        std::wstring name;
        if (!shownName(entry->d_name, name) || !equalsNoCase(name, wanted)) continue;
        // Of several names that are equal without case, such as "Readme" and "README", the
        // smallest in byte order wins ("README"), so the result does not depend on readdir's
        // order; an empty result means no such name.
        if (found.empty() || std::string(entry->d_name) < found) found = entry->d_name;
    }
    return found;
}

// Matches recursively: "*" tries every rest of the name, the empty one included, "?" takes any one
// character, and other characters compare after lowerUnicode. For "SETUP.EXE" and "*.exe", the
// star skips "SETUP" and ".EXE" matches ".exe".
bool wildcardMatch(const wchar_t* name, const wchar_t* pattern) {
    if (*pattern == L'\0') return *name == L'\0';
    if (*pattern == L'*') {
        for (const wchar_t* rest = name;; ++rest) {
            if (wildcardMatch(rest, pattern + 1)) return true;
            // The rest is tried before this test, so a trailing "*" also matches an empty rest.
            if (*rest == L'\0') return false;
        }
    }
    if (*name == L'\0') return false;
    if (*pattern != L'?' && lowerUnicode(*pattern) != lowerUnicode(*name)) return false;
    return wildcardMatch(name + 1, pattern + 1);
}

// The folder's entries the account may use: folders it may open, files it may read that match.
std::vector<ChooserEntry> entriesOf(int folder, const std::string& driveRoot, const std::wstring& patterns) {
    std::vector<ChooserEntry> entries;
    // As in nameOnDisk, the listing gets its own descriptor, so closedir leaves `folder` open.
    const int listing = ::dup(folder);
    if (listing < 0) return entries;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listing), ::closedir);
    if (!directory) {
        ::close(listing);
        return entries;
    }
    // The folder's real path is needed to resolve a link's target with realpath, since fstatat
    // cannot tell where a link leads.
    const std::string folderPath = realPathOf(folder);
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string hostName = entry->d_name;
        if (hostName == "." || hostName == "..") continue;
        ChooserEntry shown;
        if (!shownName(hostName, shown.name)) continue;
        struct stat status {};
        if (::fstatat(folder, hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A link is kept only when its fully resolved target lies inside the drive. It is then
        // described by what it points to (fstatat that follows links), so it shows as a folder or
        // a file.
        if (S_ISLNK(status.st_mode)) {
            char target[PATH_MAX];
            if (::realpath((folderPath + "/" + hostName).c_str(), target) == nullptr || !isWithin(target, driveRoot))
                continue;
            if (::fstatat(folder, hostName.c_str(), &status, 0) != 0) continue;
        }
        if (S_ISDIR(status.st_mode)) {
            // AT_EACCESS checks with the process's effective ids, that is the account's own
            // rights: a folder must be readable and searchable so that it can be opened later, a
            // file only readable.
            if (::faccessat(folder, hostName.c_str(), R_OK | X_OK, AT_EACCESS) != 0) continue;
            shown.folder = true;
        } else if (S_ISREG(status.st_mode)) {
            if (!matchesPatterns(shown.name, patterns) || ::faccessat(folder, hostName.c_str(), R_OK, AT_EACCESS) != 0)
                continue;
            shown.size = static_cast<std::uint64_t>(status.st_size);
        } else {
            // Devices, pipes, sockets and the like are never shown.
            continue;
        }
        entries.push_back(std::move(shown));
    }
    // Folders come before files, and each group is in case-insensitive name order.
    std::sort(entries.begin(), entries.end(), [](const ChooserEntry& a, const ChooserEntry& b) {
        if (a.folder != b.folder) return a.folder;
        return compareNoCase(a.name, b.name) < 0;
    });
    return entries;
}

}  // namespace

// Each ";"-separated piece loses its leading spaces, and an empty piece is skipped. The loop runs
// while start <= size, so the piece after a trailing ";" is looked at too. Example: "*.exe; *.com"
// against "GAME.COM": "*.exe" fails, then " *.com" becomes "*.com" and matches.
bool matchesPatterns(const std::wstring& name, const std::wstring& patterns) {
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos) end = patterns.size();
        std::wstring pattern = patterns.substr(start, end - start);
        pattern.erase(0, pattern.find_first_not_of(L' '));
        // "*.*" is widened to "*" so that it also matches names without a dot, as Windows does.
        if (pattern == L"*.*") pattern = L"*";
        if (!pattern.empty() && wildcardMatch(name.c_str(), pattern.c_str())) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::wstring> ChooserFolders::drives() const {
    std::vector<std::wstring> found;
    // Only letters A to Y are looked at, so Z is never listed, in line with open() refusing it.
    // lstat keeps a drive folder that is a link from counting, just as open() refuses one with
    // O_NOFOLLOW.
    for (wchar_t letter = L'A'; letter < L'Z'; ++letter) {
        struct stat status {};
        if (::lstat(driveFolderOf(machineFolder_, letter).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            found.push_back(std::wstring(1, letter) + L":");
    }
    return found;
}

std::variant<ChooserFolder, std::string> ChooserFolders::open(const std::wstring& path,
                                                              const std::wstring& patterns) const {
    // The path must start with a letter, ':' and '\' and be at most MAX_CHOOSER_PATH long; "C:"
    // alone is refused, while "C:\" is the drive's root.
    if (path.size() < 3 || path.size() > MAX_CHOOSER_PATH || path[1] != L':' || path[2] != L'\\' ||
        upperAscii(path[0]) < L'A' || upperAscii(path[0]) > L'Z') {
        return std::string("not a folder path of the machine");
    }
    const wchar_t letter = upperAscii(path[0]);
    // Z: is the host's own file system, not a drive of the machine.
    if (letter == L'Z') return std::string("Z: is not a drive of the machine");
    std::vector<std::wstring> names;
    // The rest after "C:\" is split at each '\'. A trailing '\' ends the loop without an empty
    // name, but "C:\a\\b" yields an empty name, which is refused.
    for (std::size_t start = 3; start < path.size();) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring name = path.substr(start, end - start);
        if (name == L"." || name == L"..") return std::string("a path may not leave its folder");
        // The set is built with an explicit length of 10, so the NUL character belongs to it and a
        // name with an embedded NUL is refused.
        if (name.empty() || name.find_first_of(std::wstring(L"/:*?\"<>|\0", 10)) != std::wstring::npos)
            return std::string("not a folder path of the machine");
        names.push_back(name);
        start = end + 1;
    }
    const std::string driveFolder = driveFolderOf(machineFolder_, letter);
    // O_NOFOLLOW keeps the drive folder itself from being a link; its real path then becomes the
    // root that every later step must stay inside.
    detail::UniqueFd folder(::open(driveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::string("no drive ") + static_cast<char>(letter) + ":";
    const std::string driveRoot = realPathOf(folder.get());
    ChooserFolder shown;
    shown.path = std::wstring(1, letter) + L":";
    for (const std::wstring& name : names) {
        const std::string onDisk = nameOnDisk(folder.get(), name);
        // The shown path takes each name as on disk, so "c:\program files" becomes "C:\Program
        // Files"; a name that is not found keeps the caller's spelling for the error.
        shown.path += L"\\" + utf8ToWide(onDisk.empty() ? wideToUtf8(name) : onDisk);
        if (onDisk.empty()) return "no folder " + wideToUtf8(shown.path);
        struct stat status {};
        // This stat follows links; if it fails, the access check or openat below reports the
        // reason.
        if (::fstatat(folder.get(), onDisk.c_str(), &status, 0) == 0 && !S_ISDIR(status.st_mode))
            return wideToUtf8(shown.path) + " is not a folder";
        if (::faccessat(folder.get(), onDisk.c_str(), R_OK | X_OK, AT_EACCESS) != 0)
            return "access to " + wideToUtf8(shown.path) + " is denied";
        // openat follows a link here, which is why the real path of what was opened is checked
        // next.
        detail::UniqueFd next(::openat(folder.get(), onDisk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!next) {
            if (errno == EACCES || errno == EPERM) return "access to " + wideToUtf8(shown.path) + " is denied";
            return wideToUtf8(shown.path) + " is not a folder";
        }
        // Checked on the folder opened, so a link swapped in between cannot lead elsewhere.
        if (!isWithin(realPathOf(next.get()), driveRoot))
            return wideToUtf8(shown.path) + " leads out of its drive";
        // Each step opens relative to the previous folder only, so no name reaches anything above
        // the drive.
        folder = std::move(next);
    }
    // Only the root keeps a trailing '\' ("C:\"); deeper paths never end in one.
    if (names.empty()) shown.path += L"\\";
    shown.entries = entriesOf(folder.get(), driveRoot, patterns);
    return shown;
}

}  // namespace os::desktop
