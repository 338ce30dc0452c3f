/*
 * File helpers that log each outcome at finest level: removal, a replacing rename with retries,
 * folder listing into a sorted set, and an MD5 of a file read in blocks. Paths in log lines are
 * shortened unless long-path logging is enabled. renameReplacing is built from removeFile and
 * rename through retryUntil. retryUntil repeats an attempt with a delay between tries and rethrows
 * only the last attempt's exception.
 */
#include "utility/FileSystem.h"

#include <stdexcept>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/FilesByPath.h"
#include "os/Sync.h"
#include "platform/FileCalls.h"
#include "utility/HexText.h"
#include "utility/Log.h"
#include "utility/Logger.h"
#include "utility/ScopedHandle.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr std::size_t LOG_PATH_KEPT = 260;
constexpr const wchar_t* LOG_PATH_ELLIPSIS = L"...";
constexpr os::DWORD RENAME_FLAGS = os::MOVEFILE_REPLACE_EXISTING | os::MOVEFILE_COPY_ALLOWED | os::MOVEFILE_WRITE_THROUGH;
constexpr os::DWORD MD5_FILE_ACCESS = os::FILE_READ_DATA | os::FILE_READ_ATTRIBUTES;

// Runs `attempt` until `done` holds, at most retry.attempts times, retry.delayMs apart. An
// exception from an attempt is ignored unless it comes from the last one.
template <class Done, class Attempt>
void retryUntil(const FileRetry& retry, Done done, Attempt attempt) {
    // done is checked before each attempt, so nothing runs if it already holds; with attempts at
    // zero or below the loop never runs.
    for (int n = 1; n <= retry.attempts && !done(); ++n) {
        // There is no wait before the first attempt: 3 attempts at 100 ms sleep at most twice, 200
        // ms in all.
        if (n > 1) os::Sleep(retry.delayMs);
        try {
            attempt();
        } catch (...) {
            if (n == retry.attempts) throw;
        }
    }
}

// Closes a folder search when it goes.
class FindHandle {
public:
    explicit FindHandle(os::HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (valid()) os::FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool valid() const { return handle_ != os::INVALID_HANDLE_VALUE; }
    os::HANDLE get() const { return handle_; }

private:
    os::HANDLE handle_;
};

}  // namespace

std::wstring abbreviatePathForLog(const std::wstring& path) {
    if (Logger* logger = Logger::getInstance()) {
        if (logger->isEnabled(LOG_LONG_PATH, 0)) return path;
    }
    const std::size_t lastSeparator = path.rfind(L'\\');
    // A path stays whole when it is at most 260 characters, has no backslash, or has its last
    // backslash inside the kept prefix.
    if (path.size() <= LOG_PATH_KEPT || lastSeparator == std::wstring::npos || lastSeparator <= LOG_PATH_KEPT)
        return path;
    // Keeps the first 260 characters and the last component. Example: a 400-character path whose
    // last backslash is at index 350 becomes 260 characters, the ellipsis, then the 50 characters
    // from that backslash on.
    return path.substr(0, LOG_PATH_KEPT) + LOG_PATH_ELLIPSIS + path.substr(lastSeparator);
}

bool FileSystem::removeFile(const std::wstring& path) {
    const bool deleted = deleteFile(path.c_str()) != 0;
    // The error is read right after the delete, so a file that was already gone is logged as OK;
    // the return value still reports only whether this delete succeeded.
    const os::DWORD error = os::GetLastError();
    if (deleted || error == os::ERROR_FILE_NOT_FOUND)
        VQ_LOG_FINEST(L"FileSystem::removeFile OK: name=" + abbreviatePathForLog(path) + L".");
    else
        VQ_LOG_FINEST(L"FileSystem::removeFile: name=" + abbreviatePathForLog(path) + L", errno=" + toWString(error));
    return deleted;
}

bool FileSystem::rename(const std::wstring& source, const std::wstring& target) {
    const bool moved = moveFile(source.c_str(), target.c_str(), RENAME_FLAGS) != 0;
    const os::DWORD error = moved ? os::ERROR_SUCCESS : os::GetLastError();
    if (moved)
        VQ_LOG_FINEST(L"FileSystem::rename OK: from=" + abbreviatePathForLog(source) + L", to=" +
                      abbreviatePathForLog(target) + L".");
    else
        VQ_LOG_FINEST(L"FileSystem::rename: from=" + abbreviatePathForLog(source) + L", to=" +
                      abbreviatePathForLog(target) + L", errno=" + toWString(error));
    return moved;
}

void FileSystem::renameReplacing(const std::wstring& source, const std::wstring& target, FileRetry retry) {
    // Removal counts as done once the target is gone, whoever removed it; a target still present
    // after all attempts ends in an exception.
    retryUntil(retry, [&] { return !fileExists(target.c_str()); }, [&] { removeFile(target); });
    if (fileExists(target.c_str())) throw std::runtime_error("Unable to remove file " + wideToUtf8(target));

    // Success is the rename's own: a target that someone else created meanwhile is no sign that
    // the source moved.
    bool renamed = false;
    retryUntil(retry, [&] { return renamed; }, [&] { renamed = rename(source, target); });
    if (!renamed) throw std::runtime_error("Unable to rename " + wideToUtf8(source) + " to " + wideToUtf8(target));
}

std::set<std::wstring> FileSystem::listDirectory(const std::wstring& folder, const std::wstring& pattern) {
    std::set<std::wstring> names;
    const std::wstring search = folder + L"\\" + pattern;
    os::WIN32_FIND_DATAW found{};
    FindHandle handle(findFirstFile(search.c_str(), &found));
    // A search that matches nothing, or fails to start, yields an empty set.
    if (!handle.valid()) return names;
    do {
        names.insert(found.cFileName);
    } while (os::FindNextFileW(handle.get(), &found));
    return names;
}

bool FileSystem::computeModuleMd5(const std::wstring& path, unsigned char digest[MD5_SIZE]) {
    // The digest is zeroed first so that every failure leaves zeros rather than stale bytes.
    std::fill(digest, digest + MD5_SIZE, 0);
    ScopedHandle file(createFile(path.c_str(), MD5_FILE_ACCESS, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                                 os::FILE_ATTRIBUTE_NORMAL | os::FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return false;
    Md5 md5;
    std::vector<unsigned char> block(MD5_READ_BLOCK);
    while (true) {
        os::DWORD read = 0;
        // A read error partway through returns false, and final is never called, so the digest
        // stays zeroed.
        if (!os::ReadFile(file.get(), block.data(), MD5_READ_BLOCK, &read, nullptr)) return false;
        if (read == 0) break;
        md5.update(block.data(), read);
    }
    md5.final(digest);
    return true;
}

bool FileSystem::getModuleMd5Hex(const std::wstring& path, std::wstring& hex) {
    unsigned char digest[MD5_SIZE];
    if (!computeModuleMd5(path, digest)) return false;
    hex = toLowerHex(digest, MD5_SIZE);
    return true;
}

}  // namespace vq
