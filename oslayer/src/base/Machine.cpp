/*
 * Translates between Windows paths and host paths for the machine folder named by OSLAYER_ROOT:
 * drive X: lives in the folder "drive_x" under that root, while Z: is the host's root. parse turns
 * a Windows path into a drive and normalised components, taking the current directory, itself read
 * back from the host's working directory through windowsPathFromHost, for relative and
 * drive-relative paths. hostPathFromWindows applies the WOW64 view, then matches each component
 * against the disk without regard to case, falling back to short names. windowsPathFromHost goes
 * the other way. Nothing is cached: each call reads the environment and the working directory
 * again.
 */
#include "base/Machine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/NoMachineNotice.h"
#include "base/ShortNames.h"
#include "base/Wow64Redirection.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace os::detail {

namespace {

// Z: is the host's root: a program started from outside the machine still has a Windows path.
constexpr wchar_t HOST_DRIVE = L'z';
constexpr const char* DRIVE_FOLDER_PREFIX = "drive_";
const std::wstring LONG_PATH_PREFIX = L"\\\\?\\";
const std::wstring LONG_UNC_PREFIX = L"UNC\\";
// Only a name with this mark can be a short name.
constexpr char SHORT_NAME_MARK = '~';

// The drive letter as written, in either case, and components free of separators, "." and "..".
struct WindowsPath {
    wchar_t drive = 0;
    std::vector<std::wstring> components;
};

bool isDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool hasDrive(const std::wstring& path) { return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':'; }

template <class Char>
std::vector<std::basic_string<Char>> split(const std::basic_string<Char>& text, Char separator) {
    std::vector<std::basic_string<Char>> parts;
    std::size_t start = 0;
    // The "<=" yields a last, empty part after a trailing separator: "a\b\" gives "a", "b", "" and
    // an empty text gives one empty part; callers skip empty parts.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::basic_string<Char>::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Appends the components of `text` to `components`, resolving "." and ".." without climbing above
// the root.
template <class Char>
void appendNormalised(std::vector<std::basic_string<Char>>& components, const std::basic_string<Char>& text,
                      Char separator) {
    for (auto& part : split(text, separator)) {
        if (part.empty() || part == std::basic_string<Char>(1, Char('.'))) continue;
        if (part == std::basic_string<Char>(2, Char('.'))) {
            // ".." at the root is dropped, so "C:\..\x" becomes "C:\x".
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(std::move(part));
    }
}

// A "\\?\" path is taken literally, as Windows does: it is not normalised, so components that would
// be normalised away elsewhere, or that the host would read as separators, are refused.
DWORD parseLiteral(const std::wstring& rest, WindowsPath& out) {
    if (rest.size() >= LONG_UNC_PREFIX.size() && equalsNoCase(rest.substr(0, LONG_UNC_PREFIX.size()), LONG_UNC_PREFIX))
        return ERROR_BAD_NETPATH;
    // After the prefix comes "X:" followed by nothing or a backslash: "C:" names the drive's root,
    // "C:dir" is refused.
    if (!hasDrive(rest) || (rest.size() > 2 && rest[2] != L'\\')) return ERROR_INVALID_NAME;
    out.drive = rest[0];
    for (auto& part : split(rest.substr(2), L'\\')) {
        if (part.empty()) continue;
        // A "/" inside a component would become a separator on the host.
        if (part == L"." || part == L".." || part.find(L'/') != std::wstring::npos) return ERROR_INVALID_NAME;
        out.components.push_back(std::move(part));
    }
    return ERROR_SUCCESS;
}

// parse and parseCurrentDirectory call each other; the recursion ends because the current
// directory always comes back in the "X:\..." form, which parse takes as rooted.
DWORD parseCurrentDirectory(WindowsPath& out);

DWORD parse(const std::wstring& path, WindowsPath& out) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    // A NUL inside the text would cut the host path short.
    if (path.find(L'\0') != std::wstring::npos) return ERROR_INVALID_NAME;
    if (path.compare(0, LONG_PATH_PREFIX.size(), LONG_PATH_PREFIX) == 0)
        return parseLiteral(path.substr(LONG_PATH_PREFIX.size()), out);

    std::wstring text(path);
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    // After "/" became "\", a leading pair is a UNC path, such as "//server/share", which has no
    // host form here.
    if (text.compare(0, 2, L"\\\\") == 0) return ERROR_BAD_NETPATH;

    std::wstring relative;
    if (hasDrive(text)) {
        relative = text.substr(2);
        bool rooted = !relative.empty() && relative[0] == L'\\';
        if (!rooted) {
            // "C:dir" continues the current directory when it lies on that drive.
            DWORD error = parseCurrentDirectory(out);
            if (error != ERROR_SUCCESS) return error;
            // With current directory "C:\work", "C:sub" gives C:\work\sub, while "D:sub" gives
            // D:\sub.
            if (lowerAscii(out.drive) != lowerAscii(text[0])) out.components.clear();
        }
        out.drive = text[0];
    } else {
        DWORD error = parseCurrentDirectory(out);
        if (error != ERROR_SUCCESS) return error;
        // A rooted path without a drive, "\x", keeps the current drive and drops its folders.
        if (text[0] == L'\\') out.components.clear();
        relative = text;
    }
    appendNormalised(out.components, relative, L'\\');
    return ERROR_SUCCESS;
}

DWORD parseCurrentDirectory(WindowsPath& out) {
    std::wstring current = currentWindowsDirectory();
    if (current.empty()) return ERROR_PATH_NOT_FOUND;
    // Cleared first because parse appends to the components already there.
    out = WindowsPath();
    return parse(current, out);
}

std::string hostWorkingDirectory() {
    // getcwd with a null buffer and size 0 allocates a buffer of the needed size, which std::free
    // releases; failure gives an empty string.
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

std::optional<wchar_t> driveOfFolder(const std::string& name) {
    std::string prefix(DRIVE_FOLDER_PREFIX);
    // Only "drive_" plus one letter from a to y passes; "drive_z" is refused because Z: is the
    // host's root. The letter comes back upper-case.
    if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    char letter = name.back();
    if (letter < 'a' || letter > 'z' || letter == static_cast<char>(HOST_DRIVE)) return std::nullopt;
    return static_cast<wchar_t>(letter - 'a' + 'A');
}

std::wstring windowsForm(wchar_t drive, const std::vector<std::string>& components, std::size_t first) {
    std::wstring path(1, drive);
    path += L":\\";
    for (std::size_t i = first; i < components.size(); ++i) {
        if (i > first) path += L'\\';
        path += utf8ToWide(components[i]);
    }
    return path;
}

std::vector<std::string> hostComponents(const std::string& path) {
    std::vector<std::string> components;
    appendNormalised(components, path, '/');
    return components;
}

}  // namespace

std::string joinHost(const std::string& folder, const std::string& name) {
    // Without the special case a name in the root would become "//name".
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

std::string findOnDisk(const std::string& folder, const std::string& wanted) {
    struct stat info;
    // lstat on the exact name comes first, so an entry spelled as asked, even a link to nothing,
    // needs no scan.
    if (lstat(joinHost(folder, wanted).c_str(), &info) == 0) return wanted;
    struct CloseDir {
        void operator()(DIR* dir) const { closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
    if (!dir) return std::string();
    const std::wstring wideWanted = utf8ToWide(wanted);
    std::string best;
    while (const dirent* entry = readdir(dir.get())) {
        std::string name(entry->d_name);
        if (name == "." || name == "..") continue;
        // When several entries differ only in case, the smallest in byte order wins, so the choice
        // does not depend on readdir's order.
        if (equalsNoCase(utf8ToWide(name), wideWanted) && (best.empty() || name < best)) best = name;
    }
    // Short names are tried only when no long name matched and the wanted name has the mark.
    if (!best.empty() || wanted.find(SHORT_NAME_MARK) == std::string::npos) return best;
    return entryWithShortName(folder, wideWanted);
}

std::optional<std::string> machineRootIfSet() {
    const char* value = std::getenv(MACHINE_ROOT_VARIABLE);
    // An empty variable counts as unset; the notice runs on every such call.
    if (value == nullptr || *value == '\0') {
        noticeMachineRootUnset();
        return std::nullopt;
    }
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string machineRoot() {
    std::optional<std::string> root = machineRootIfSet();
    // Callers that cannot go on without a machine get an exception instead of an empty path.
    if (!root) throw std::runtime_error("OSLAYER_ROOT is not set: run inside a machine folder");
    return *root;
}

std::wstring fullWindowsPath(const std::wstring& path) {
    WindowsPath parsed;
    DWORD error = parse(path, parsed);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return std::wstring();
    }
    std::wstring full(1, parsed.drive);
    full += L":\\";
    for (std::size_t i = 0; i < parsed.components.size(); ++i) {
        if (i > 0) full += L'\\';
        full += parsed.components[i];
    }
    return full;
}

std::string hostPathFromWindows(const std::wstring& windowsPath) {
    WindowsPath parsed;
    DWORD error = parse(windowsPath, parsed);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return std::string();
    }
    applyWow64FileSystemView(parsed.drive, parsed.components);
    std::string host;  // empty stands for the host's root
    wchar_t drive = lowerAscii(parsed.drive);
    // Z: maps onto the host's root, so it needs no machine root.
    if (drive != HOST_DRIVE) {
        std::optional<std::string> root = machineRootIfSet();
        if (!root) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return std::string();
        }
        host = joinHost(*root, DRIVE_FOLDER_PREFIX + std::string(1, static_cast<char>(drive)));
    }
    // Once a component is not on disk, the rest are joined as given, since nothing can exist below
    // it: "C:\Docs\New\a.txt" with "docs" present and no "New" gives
    // "<root>/drive_c/docs/New/a.txt".
    bool existing = true;
    for (const std::wstring& component : parsed.components) {
        std::string name = wideToUtf8(component);
        if (existing) {
            std::string found = findOnDisk(host.empty() ? "/" : host, name);
            existing = !found.empty();
            if (existing) name = found;
        }
        host = joinHost(host.empty() ? "/" : host, name);
    }
    // "Z:\" has no components and gives "/".
    return host.empty() ? "/" : host;
}

std::wstring windowsPathFromHost(const std::string& hostPath) {
    std::string absolute = hostPath;
    // A relative host path is taken from the host's working directory.
    if (absolute.empty() || absolute[0] != '/') absolute = joinHost(hostWorkingDirectory(), absolute);
    std::vector<std::string> components = hostComponents(absolute);

    if (std::optional<std::string> root = machineRootIfSet()) {
        // The root is tried both as written and resolved through links, because getcwd reports the
        // resolved form.
        std::vector<std::string> candidates{*root};
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(root->c_str(), nullptr), &std::free);
        if (resolved) candidates.emplace_back(resolved.get());
        for (const std::string& candidate : candidates) {
            std::vector<std::string> rootComponents = hostComponents(candidate);
            std::size_t n = rootComponents.size();
            // The path needs at least one component past the root, the drive folder.
            if (components.size() <= n || !std::equal(rootComponents.begin(), rootComponents.end(), components.begin()))
                continue;
            if (std::optional<wchar_t> drive = driveOfFolder(components[n])) return windowsForm(*drive, components, n + 1);
        }
    }
    // A path outside every drive folder, the root itself too, is shown through Z: with its whole
    // host path.
    return windowsForm(L'Z', components, 0);
}

std::wstring currentWindowsDirectory() {
    std::string cwd = hostWorkingDirectory();
    if (cwd.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::wstring();
    }
    // A host working directory under "drive_c" reads back as "C:\...", anywhere else as "Z:\...".
    return windowsPathFromHost(cwd);
}

}  // namespace os::detail
