#pragma once
// The path type of every file-system call of the core library. Windows refuses ordinary paths of
// MAX_PATH characters and more; a FileName puts the long-path prefix "\\?\" in front of itself
// whenever it becomes long enough, so callers never need to think of it.
#include "utility/StackString.h"

namespace vq {

constexpr int LONG_PATH_THRESHOLD = 248;  // texts of this length and more get the prefix
constexpr const wchar_t* LONG_PATH_PREFIX = L"\\\\?\\";
// The prefixed form of a network path "\\server\share\..." is "\\?\UNC\server\share\...".
constexpr const wchar_t* LONG_UNC_PREFIX = L"\\\\?\\UNC\\";
constexpr wchar_t PATH_SEPARATOR = L'\\';

class FileName : public StackStringTempl<> {
public:
    FileName() = default;
    // A path of either form converts wherever a FileName is expected (the file calls below); the
    // long-path rule applies at once and after every append and assignment.
    FileName(const wchar_t* path) : StackStringTempl<>(path) { addLongPathPrefix(); }
    FileName(const StackStringTempl<>& path) : StackStringTempl<>(path) { addLongPathPrefix(); }
    FileName(const FileName& other) = default;
    FileName& operator=(const FileName& other) = default;

    // The long-path rule. A text shorter than LONG_PATH_THRESHOLD, one that already carries the
    // prefix, and a relative one ("DIR\...", "C:DIR\...") stay as they are. A drive path ("C:\...")
    // gets "\\?\" in front; a network path its UNC form, LONG_UNC_PREFIX and the rest after its
    // two backslashes. A device path ("\\.\...") and a path from the root of the current drive
    // ("\DIR\...") stay as they are, since no prefixed form of them names the same file.
    void addLongPathPrefix() override;
};

}  // namespace vq
