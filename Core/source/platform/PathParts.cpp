/*
 * Splits paths into folder and file-name parts and turns forward slashes into separators; both
 * splitters get their cut point from findFileNameStart.
 */
#include "platform/PathParts.h"

#include "platform/FileName.h"

namespace vq {

namespace {

constexpr wchar_t DRIVE_MARK = L':';
constexpr wchar_t FORWARD_SLASH = L'/';

}  // namespace

// "C:\dir\f.txt" gives 7 and "C:" gives 2. "name" gives 0, and so does "\x", whose only separator
// is at 1 after another separator. "C:\dir\" gives 6, the trailing separator itself.
int findFileNameStart(const StackStringTempl<>& path) {
    const wchar_t* text = path.c_str();
    const int length = path.length();
    const int separator = path.findLastChar(PATH_SEPARATOR);
    if (separator < 0) {
        const int colon = length - 1;
        return colon >= 0 && colon <= 1 && text[colon] == DRIVE_MARK ? colon + 1 : 0;
    }
    if (separator == 1 && text[0] == PATH_SEPARATOR) return 0;
    return separator == length - 1 ? separator : separator + 1;
}

StackStringTempl<> getFileNamePart(const StackStringTempl<>& path) {
    const int start = findFileNameStart(path);
    // A start at the end, as for "C:", gives an empty file name.
    if (start >= path.length()) return StackStringTempl<>();
    return path.substring(start);
}

StackStringTempl<> getDirectoryPart(const StackStringTempl<>& path) {
    const int start = findFileNameStart(path);
    if (start == 0) return StackStringTempl<>();
    // "C:\dir\f.txt" gives "C:\dir" and "C:\f" gives "C:". "\f" keeps its root "\", because start
    // 1 is not greater than 1.
    const bool dropSeparator = start > 1 && path.c_str()[start - 1] == PATH_SEPARATOR;
    return path.substring(0, dropSeparator ? start - 1 : start);
}

StackStringTempl<> toBackslashes(const StackStringTempl<>& path) {
    StackStringTempl<> copy(path);
    // Each search resumes at the slash just replaced, which is now a separator, so the text is
    // scanned once from left to right.
    for (int i = copy.findChar(FORWARD_SLASH); i >= 0; i = copy.findChar(FORWARD_SLASH, i)) *copy.charAt(i) = PATH_SEPARATOR;
    return copy;
}

StackStringTempl<> concat(const StackStringTempl<>& first, const StackStringTempl<>& second) {
    StackStringTempl<> joined(first);
    joined.append(second);
    return joined;
}

// A null first is treated as empty.
std::wstring concat(const wchar_t* first, const StackStringTempl<>& second) {
    return (first == nullptr ? std::wstring() : std::wstring(first)) + second.str();
}

}  // namespace vq
