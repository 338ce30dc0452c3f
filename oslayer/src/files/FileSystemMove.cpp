// Moving and renaming files and folders by path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/HostErrors.h"
#include "base/HostFiles.h"
#include "base/Machine.h"
#include "base/Win32Result.h"
#include "files/PendingRenames.h"
#include "files/ShareModes.h"
#include "foundation/WriteAll.h"
#include "os/FilesByPath.h"
#include "os/Text.h"

namespace os {

namespace {

using detail::UniqueFd;

// Any other flag bit makes MoveFileExW fail with 87.
constexpr DWORD KNOWN_MOVE_FLAGS =
    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_WRITE_THROUGH;
constexpr std::size_t COPY_BLOCK_BYTES = 65536;

// Both paths are full ("X:\...").
bool onSameDrive(const std::wstring& a, const std::wstring& b) { return upperAscii(a[0]) == upperAscii(b[0]); }

// Two stat results name one file when their device and inode both match, whatever path reached it.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the folder itself and fsyncs it, so that a name change inside it reaches disk.
DWORD syncFolder(const std::string& hostFolder) {
    UniqueFd folder(open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || fsync(folder.get()) != 0) return detail::win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

// A move to another host file system: the data and permissions are copied and put on disk, then
// the source is deleted.
DWORD copyAndDelete(const std::string& source, const std::string& target, mode_t permissions) {
    UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return detail::fileErrorFromErrno(errno, source);
    // The target takes the source's permission bits without the file-type bits, narrowed by the
    // umask. An existing target is truncated.
    UniqueFd out(open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions & 07777));
    if (!out) return detail::fileErrorFromErrno(errno, target);
    std::vector<char> block(COPY_BLOCK_BYTES);
    for (;;) {
        ssize_t n = read(in.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return detail::fileErrorFromErrno(errno, source);
        if (n == 0) break;
        // writeAll writes the whole block or returns an errno value.
        if (int error = detail::writeAll(out.get(), block.data(), static_cast<std::size_t>(n)); error != 0)
            return detail::fileErrorFromErrno(error, target);
    }
    // The copy reaches disk before the source is unlinked, so a failure here leaves the source in
    // place.
    if (fsync(out.get()) != 0) return detail::fileErrorFromErrno(errno, target);
    if (unlink(source.c_str()) != 0) return detail::fileErrorFromErrno(errno, source);
    return ERROR_SUCCESS;
}

// Whether an existing target may be replaced: files only, not read-only, and not open anywhere
// (Windows refuses to replace a file that has a handle open, whatever it shares).
DWORD replaceableTarget(const std::string& targetHost, const struct stat& target, const struct stat& source) {
    // Replacing a folder, replacing with a folder, or replacing a read-only target is refused with
    // 5.
    if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode) || detail::isReadOnly(target)) return ERROR_ACCESS_DENIED;
    UniqueFd file = detail::openToInspect(targetHost);
    detail::ShareGate gate(file.get());
    return detail::openElsewhere(file.get()) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

DWORD move(const std::wstring& source, const std::wstring& target, DWORD flags) {
    std::string sourceHost = detail::hostPathFromWindows(source);
    std::string targetHost = detail::hostPathFromWindows(target);
    if (sourceHost.empty() || targetHost.empty()) return GetLastError();
    struct stat sourceInfo;
    if (stat(sourceHost.c_str(), &sourceInfo) != 0) return detail::fileErrorFromErrno(errno, sourceHost);
    const bool folder = S_ISDIR(sourceInfo.st_mode);
    const bool copyAllowed = (flags & MOVEFILE_COPY_ALLOWED) != 0 && !folder;
    // Across drive letters only a file may move, and only with MOVEFILE_COPY_ALLOWED. A folder
    // gives 17 (ERROR_NOT_SAME_DEVICE) even with that flag.
    if (!onSameDrive(source, target) && !copyAllowed) return ERROR_NOT_SAME_DEVICE;
    // The target's parent folder must already exist; otherwise the move fails with 3.
    if (!detail::isHostFolder(detail::hostFolderOf(targetHost))) return ERROR_PATH_NOT_FOUND;

    struct stat targetInfo;
    if (stat(targetHost.c_str(), &targetInfo) == 0) {
        // For example, a move of C:\a.txt to C:\A.TXT finds both names stat to one file. The host
        // name is then rebuilt from the target's last component, so the rename gives the file the
        // name A.TXT.
        if (sameFile(sourceInfo, targetInfo)) {
            // The same file under a name that differs in case: it takes the name as given.
            std::wstring name = target.substr(target.find_last_of(L'\\') + 1);
            targetHost = detail::joinHost(detail::hostFolderOf(targetHost), wideToUtf8(name));
        } else if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
            return ERROR_ALREADY_EXISTS;
        } else if (DWORD refused = replaceableTarget(targetHost, targetInfo, sourceInfo)) {
            return refused;
        }
    }

    // A folder gets no descriptor to inspect and skips the deletion-sharing check; ShareGate is
    // given the empty descriptor.
    UniqueFd sourceFile = folder ? UniqueFd() : detail::openToInspect(sourceHost);
    detail::ShareGate gate(sourceFile.get());
    if (!folder && !detail::deletionShared(sourceFile.get())) return ERROR_SHARING_VIOLATION;
    if (rename(sourceHost.c_str(), targetHost.c_str()) != 0) {
        // EXDEV means the two host paths lie on different host file systems, even under one drive
        // letter. Only then is a copy tried, and only when copying is allowed.
        if (errno != EXDEV) return detail::fileErrorFromErrno(errno, targetHost);
        if (!copyAllowed) return ERROR_NOT_SAME_DEVICE;
        if (DWORD failed = copyAndDelete(sourceHost, targetHost, sourceInfo.st_mode)) return failed;
    }
    // With MOVEFILE_WRITE_THROUGH both folders are fsynced, target first, so that the new name and
    // the removed name both reach disk.
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
        if (DWORD failed = syncFolder(detail::hostFolderOf(targetHost))) return failed;
        if (DWORD failed = syncFolder(detail::hostFolderOf(sourceHost))) return failed;
    }
    return ERROR_SUCCESS;
}

}  // namespace

BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags) {
    const bool delayed = (flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    // A delayed move may not copy, and only a delayed move may leave newPath null.
    if (existingPath == nullptr || (flags & ~KNOWN_MOVE_FLAGS) != 0 ||
        (delayed && (flags & MOVEFILE_COPY_ALLOWED) != 0) || (!delayed && newPath == nullptr))
        return detail::reportResult(ERROR_INVALID_PARAMETER);
    std::wstring source = detail::fullWindowsPath(existingPath);
    std::wstring target = newPath == nullptr ? std::wstring() : detail::fullWindowsPath(newPath);
    // An empty full path ends the call with FALSE and leaves the last error as it stands.
    if (source.empty() || (newPath != nullptr && target.empty())) return FALSE;
    // A delayed move only records the pair of paths for later; nothing on disk changes now.
    if (delayed) return detail::reportResult(detail::recordPendingRename({source, target}));
    return detail::reportResult(move(source, target, flags));
}

}  // namespace os
