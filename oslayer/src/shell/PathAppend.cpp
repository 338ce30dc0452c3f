// The shell's path joining (PathAppendW): texts only, the file system is not asked.
#include <algorithm>
#include <string>
#include <vector>

#include "os/FilesByPath.h"

namespace os {

namespace {

// The only separator this joining handles; a forward slash stays inside a component as ordinary
// text.
constexpr wchar_t SEPARATOR = L'\\';
const std::wstring NETWORK_PREFIX = L"\\\\";

bool hasDrive(const std::wstring& path) {
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
}

bool isNetworkPath(const std::wstring& path) { return path.compare(0, NETWORK_PREFIX.size(), NETWORK_PREFIX) == 0; }

// The part that "." and ".." never remove: "C:\", "C:", "\\" or "\".
std::size_t rootLength(const std::wstring& path) {
    // A drive followed by a separator keeps three characters ("C:\x" gives 3), while a
    // drive-relative path keeps only "C:" ("C:x" gives 2).
    if (hasDrive(path)) return path.size() > 2 && path[2] == SEPARATOR ? 3 : 2;
    if (isNetworkPath(path)) return NETWORK_PREFIX.size();
    return !path.empty() && path[0] == SEPARATOR ? 1 : 0;
}

// Drops "." components and lets ".." remove the component before it.
std::wstring canonical(const std::wstring& path) {
    std::size_t root = rootLength(path);
    std::vector<std::wstring> kept;
    std::size_t start = root;
    // The loop runs while start equals the size, so a trailing separator yields one empty
    // component and survives: "C:\a\" comes back as "C:\a\". Doubled separators likewise keep
    // their empty components.
    while (start <= path.size()) {
        std::size_t end = std::min(path.find(SEPARATOR, start), path.size());
        std::wstring component = path.substr(start, end - start);
        if (component == L"..") {
            // A ".." with nothing left to remove is dropped, so ".." never climbs past the root:
            // "C:\..\a" becomes "C:\a", and "a\..\..\b" becomes "b".
            if (!kept.empty()) kept.pop_back();
        } else if (component != L".") {
            kept.push_back(component);
        }
        start = end + 1;
    }
    std::wstring result = path.substr(0, root);
    for (std::size_t i = 0; i < kept.size(); ++i) result += (i > 0 ? L"\\" : L"") + kept[i];
    return result;
}

}  // namespace

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
    if (path == nullptr || more == nullptr) return FALSE;
    std::wstring tail(more);
    // Leading separators of `more` are stripped unless it starts as a network path, so "\b" is
    // appended below rather than replacing the path.
    if (!isNetworkPath(tail)) tail.erase(0, std::min(tail.find_first_not_of(SEPARATOR), tail.size()));
    std::wstring joined(path);
    // A `more` that carries its own drive or network prefix replaces the path entirely, as does
    // anything appended to an empty path.
    if (hasDrive(tail) || isNetworkPath(tail) || joined.empty()) {
        joined = tail;
    } else if (!tail.empty()) {
        if (joined.back() != SEPARATOR) joined += SEPARATOR;
        joined += tail;
    }
    // The result is canonicalized even when `more` was empty. For example, "C:\a\b" plus "..\c"
    // joins to "C:\a\b\..\c" and ends as "C:\a\c".
    joined = canonical(joined);
    // MAX_PATH counts the terminator, so the longest result accepted has MAX_PATH - 1 characters;
    // a longer result returns FALSE and leaves the caller's buffer untouched.
    if (joined.size() >= MAX_PATH) return FALSE;
    std::copy(joined.begin(), joined.end(), path);
    path[joined.size()] = L'\0';
    return TRUE;
}

}  // namespace os
