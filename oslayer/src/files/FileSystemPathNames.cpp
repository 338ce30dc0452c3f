// The forms of a path: short (8.3) names, long names, and the full path.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/HostFiles.h"
#include "base/Machine.h"
#include "base/ShortNames.h"
#include "base/TextDelivery.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Text.h"

namespace os {

namespace {

using detail::hostPathFromWindows;

// The "\\?\" prefix. After it parseForm treats the path literally, and GetFullPathNameW returns
// such a path unchanged.
const std::wstring LONG_PATH_PREFIX = L"\\\\?\\";
// This follows the long prefix in a network-share path. parseForm compares it without regard to
// case and refuses such paths with ERROR_BAD_NETPATH.
const std::wstring LONG_UNC_PREFIX = L"UNC\\";

// With literal set (a "\\?\" path), only the backslash separates, so "/" stays part of a name.
bool isSeparator(wchar_t c, bool literal) { return c == L'\\' || (!literal && c == L'/'); }

bool isDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// A path as the short and long name functions keep it: what precedes the first component (a
// drive, a root, "\\?\"), then each component with the separators that follow it, as given.
struct PathForm {
    std::wstring start;
    bool literal = false;  // after "\\?\": only "\" separates, and "." and ".." are names
    struct Component {
        std::wstring name;
        std::wstring separators;
    };
    // Components keep their order of appearance. Each one's separators are the whole run that
    // follows it, so a doubled backslash is copied to the output as it was given.
    std::vector<Component> components;
};

// Example: "C:\dir//x.txt" gives start "C:\" and the components {"dir", "//"} and {"x.txt", ""}. A
// relative "dir\x" gives an empty start, "C:x" gives start "C:", and a "\\server\..." path fails
// with ERROR_BAD_NETPATH.
std::optional<PathForm> parseForm(const std::wstring& path) {
    PathForm form;
    std::size_t position = 0;
    // compare with a length past the end of a shorter path compares only what exists, so the
    // result is nonzero and no bounds check is needed.
    if (path.compare(0, LONG_PATH_PREFIX.size(), LONG_PATH_PREFIX) == 0) {
        form.literal = true;
        position = LONG_PATH_PREFIX.size();
        if (equalsNoCase(path.substr(position, LONG_UNC_PREFIX.size()), LONG_UNC_PREFIX)) {
            SetLastError(ERROR_BAD_NETPATH);
            return std::nullopt;
        }
    } else if (path.size() >= 2 && isSeparator(path[0], false) && isSeparator(path[1], false)) {
        SetLastError(ERROR_BAD_NETPATH);
        return std::nullopt;
    }
    // Only a "\\?\" path requires a drive letter. Without one it fails with ERROR_INVALID_NAME,
    // while other paths may be relative.
    if (path.size() >= position + 2 && isDriveLetter(path[position]) && path[position + 1] == L':') {
        position += 2;
    } else if (form.literal) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    if (position < path.size() && isSeparator(path[position], form.literal)) ++position;
    form.start = path.substr(0, position);
    while (position < path.size()) {
        std::size_t end = position;
        while (end < path.size() && !isSeparator(path[end], form.literal)) ++end;
        std::size_t next = end;
        while (next < path.size() && isSeparator(path[next], form.literal)) ++next;
        form.components.push_back({path.substr(position, end - position), path.substr(end, next - end)});
        position = next;
    }
    return form;
}

// Walks the path's components on disk and writes each as `convert` gives it (the component as
// given, the host folder that holds it and the name found there). Every component must exist.
template <class Convert>
std::optional<std::wstring> convertComponents(LPCWSTR path, Convert convert) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::optional<PathForm> form = parseForm(path);
    if (!form) return std::nullopt;
    // A relative path is looked up from the current directory, but the output still begins with
    // the empty start. So relative input yields relative output.
    std::wstring anchor = form->start.empty() ? std::wstring(L".") : form->start;
    // Only the first three characters, the drive root such as "C:\", are used from fullAnchor.
    std::wstring fullAnchor = detail::fullWindowsPath(anchor);
    std::string folder = hostPathFromWindows(anchor);
    if (fullAnchor.empty() || folder.empty()) return std::nullopt;
    if (!detail::isHostFolder(folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    // A ".." at the drive root leaves folder unchanged, so the walk never climbs above the drive's
    // host folder.
    const std::string driveRoot = hostPathFromWindows(fullAnchor.substr(0, 3));

    std::wstring out = form->start;
    for (std::size_t i = 0; i < form->components.size(); ++i) {
        const PathForm::Component& component = form->components[i];
        const bool last = i + 1 == form->components.size();
        // In a non-literal path, "." and ".." are copied as given and only move the host folder. A
        // literal path looks them up as ordinary names.
        if (!form->literal && (component.name == L"." || component.name == L"..")) {
            if (component.name == L".." && folder != driveRoot) folder = detail::hostFolderOf(folder);
            out += component.name + component.separators;
            continue;
        }
        std::string found = detail::findOnDisk(folder, wideToUtf8(component.name));
        std::string hostPath = detail::joinHost(folder, found);
        // An empty found means no entry matched. Components before the last must be folders, so a
        // missing last name gives ERROR_FILE_NOT_FOUND, while a missing or non-folder earlier one
        // gives ERROR_PATH_NOT_FOUND.
        if (found.empty() || (!last && !detail::isHostFolder(hostPath))) {
            SetLastError(last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
            return std::nullopt;
        }
        // Only names are rewritten; the separators are kept exactly as given.
        out += convert(component.name, folder, found) + component.separators;
        // The walk descends by the name found on disk, not the spelling given.
        folder = hostPath;
    }
    return out;
}

}  // namespace

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size) {
    std::optional<std::wstring> result =
        convertComponents(longPath, [](const std::wstring& given, const std::string& folder, const std::string& found) {
            // A component that is already a valid short name is kept as given, without reading the
            // folder's short-name table.
            if (detail::isValidShortName(given)) return given;
            // The table is keyed by on-disk name. An entry with no alias keeps the given name.
            std::map<std::string, std::wstring> names = detail::shortNamesIn(folder);
            auto it = names.find(found);
            return it == names.end() ? given : it->second;
        });
    return result ? detail::deliverText(*result, shortPath, size) : 0;
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size) {
    std::optional<std::wstring> result =
        convertComponents(shortPath, [](const std::wstring& given, const std::string&, const std::string& found) {
            std::wstring onDisk = utf8ToWide(found);
            // If the on-disk name equals the given one apart from case, the caller's spelling is
            // kept. An alias such as "PROGRA~1" differs, so it is replaced by the on-disk long
            // name.
            return equalsNoCase(onDisk, given) ? given : onDisk;
        });
    return result ? detail::deliverText(*result, longPath, size) : 0;
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring given(path);
    std::wstring full = given;  // "\\?\" paths are already full and taken as they are
    if (given.compare(0, LONG_PATH_PREFIX.size(), LONG_PATH_PREFIX) != 0) {
        full = detail::fullWindowsPath(given);
        if (full.empty()) return 0;
        // A trailing "\" or "/" in the input is restored as "\" if fullWindowsPath dropped it, so
        // "C:\dir\" stays a folder path.
        if (isSeparator(given.back(), false) && full.back() != L'\\') full += L'\\';
    }
    DWORD result = detail::deliverText(full, buffer, size);
    // filePart is set only when the text fit, that is when result < size.
    if (filePart != nullptr && result < size) {
        // If there is no backslash, npos + 1 wraps to 0. For "C:\dir\f.txt", nameStart is 7, which
        // points at "f.txt". A path ending in "\" gives nameStart == size, so filePart becomes
        // nullptr.
        std::size_t nameStart = full.rfind(L'\\') + 1;
        *filePart = nameStart < full.size() ? buffer + nameStart : nullptr;
    }
    return result;
}

}  // namespace os
