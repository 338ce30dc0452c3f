#pragma once
// The file operations whose outcome other parts rely on and which leave a trace in the log (at
// level FINEST): removing, renaming and replacing files, listing a folder, and the MD5 digest of a
// file. Every path reaches the file system through vq::FileName, so long paths work.
#include <cstdint>
#include <set>
#include <string>

#include "utility/Md5.h"

namespace vq {

// How often, and how far apart, renameReplacing tries each of its two steps.
struct FileRetry {
    static constexpr int DEFAULT_ATTEMPTS = 10;
    static constexpr std::uint32_t DEFAULT_DELAY_MS = 250;
    int attempts = DEFAULT_ATTEMPTS;
    std::uint32_t delayMs = DEFAULT_DELAY_MS;
};

// The path as a log line shows it: a path of more than 260 characters whose last "\" lies beyond
// position 260 becomes its first 260 characters, "..." and the text from that "\" on; unless the
// logger has the LONG_PATH category enabled, which asks for paths whole.
std::wstring abbreviatePathForLog(const std::wstring& path);

class FileSystem {
public:
    static constexpr std::size_t MD5_SIZE = Md5::DIGEST_SIZE;
    static constexpr std::uint32_t MD5_READ_BLOCK = 8192;

    // Deletes the file; true when the delete succeeded. A file that did not exist is logged as
    // removed and gives false.
    static bool removeFile(const std::wstring& path);

    // Moves the file, replacing an existing target (also across drives, on disk when it returns);
    // true when the move succeeded. A failure is logged with the system's error code.
    static bool rename(const std::wstring& source, const std::wstring& target);

    // Makes the source take the target's name: removes an existing target, then renames, each step
    // tried `retry.attempts` times `retry.delayMs` apart, so that short-lived locks by other
    // processes are waited out. Returns only when the rename itself succeeded; otherwise throws
    // std::runtime_error "Unable to remove file <target>" or "Unable to rename <source> to
    // <target>" (paths in UTF-8).
    static void renameReplacing(const std::wstring& source, const std::wstring& target, FileRetry retry = {});

    // The names in `folder` that match `pattern` ("*", "?"), "." and ".." and folders included,
    // ordered and without duplicates; empty when nothing matches or the folder does not exist.
    static std::set<std::wstring> listDirectory(const std::wstring& folder, const std::wstring& pattern);

    // The MD5 digest of the file's whole content; false and MD5_SIZE zero bytes when the file
    // cannot be opened or read.
    static bool computeModuleMd5(const std::wstring& path, unsigned char digest[MD5_SIZE]);
    // The digest as 32 lower-case hexadecimal digits; false, leaving `hex` as it was, on failure.
    static bool getModuleMd5Hex(const std::wstring& path, std::wstring& hex);
};

}  // namespace vq
