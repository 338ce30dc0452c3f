/*
 * Path text helpers: uppercase a path and expand a leading environment variable, strip long-path
 * prefixes, and give a path's long form in its ordinary spelling.
 */
#include <cwchar>

#include "platform/FileName.h"
#include "platform/PathResolution.h"
#include "utility/SystemStrings.h"

namespace vq {

namespace {

constexpr const wchar_t* UNC_ROOT = L"\\\\";

bool beginsWith(const StackStringTempl<>& text, const wchar_t* prefix) {
    return std::wcsncmp(text.c_str(), prefix, std::wcslen(prefix)) == 0;
}

}  // namespace

// The text is uppercased in any case; expansion happens only when it starts with '%', and a failed
// expansion gives back the uppercased original.
StackStringTempl<> expandLeadingVariable(const StackStringTempl<>& text) {
    StackStringTempl<> upper(text);
    charUpper(upper);
    if (upper.c_str()[0] != L'%') return upper;
    StackStringTempl<> expanded;
    if (expandEnvironmentStrings(upper.c_str(), expanded) == 0) return upper;
    charUpper(expanded);
    return expanded;
}

void stripLongPathPrefix(StackStringTempl<>& path) {
    // The network form is turned back into a path that starts with two backslashes; the plain
    // prefix is simply removed.
    if (beginsWith(path, LONG_UNC_PREFIX))
        path.replace(0, static_cast<int>(std::wcslen(LONG_UNC_PREFIX)), UNC_ROOT);
    else if (beginsWith(path, LONG_PATH_PREFIX))
        path.replace(0, static_cast<int>(std::wcslen(LONG_PATH_PREFIX)), L"");
}

int getLongPathName(const StackStringTempl<>& path, StackStringTempl<>& out) {
    // The FileName may gain a long-path prefix so that long inputs work; the result is 0 on
    // failure and the length of out otherwise.
    const FileName name(path);
    if (getLongPathNameInto(name.c_str(), out) == 0) return 0;
    // A folder given with its trailing separator (a root above all) is no name of a file.
    if (!out.empty() && out.c_str()[out.length() - 1] == PATH_SEPARATOR) {
        out.clear();
        return 0;
    }
    // Callers get the path without the prefix that the FileName may have added.
    stripLongPathPrefix(out);
    return out.length();
}

}  // namespace vq
