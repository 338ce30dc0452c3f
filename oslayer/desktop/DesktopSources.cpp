/*
 * Answers the browser view's reads of the machine: a library's html folder, found by mapping the
 * library's Windows path to a host path that must lie inside the machine's folder and be a
 * directory, and a notification-area icon's bytes, looked up by number in the shell service.
 */
#include "DesktopSources.h"

#include "base/Machine.h"
#include "os/Text.h"

namespace os::desktop {

namespace {

constexpr const wchar_t* PAGE_FOLDER = L"\\html";

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

DesktopSources::DesktopSources(std::string machineFolder, const ShellService& shell)
    : machineFolder_(std::move(machineFolder)), shell_(shell) {}

std::optional<std::filesystem::path> DesktopSources::libraryFolder(const std::wstring& module) const {
    // A full path on a drive of the machine: nothing relative to the desktop's own directory.
    if (module.size() < 4 || !isDriveLetter(module[0]) || module[1] != L':' || module[2] != L'\\') return std::nullopt;
    // Drive Z is refused before any mapping, since its paths lead to the host's root rather than
    // into the machine's folder.
    if (module[0] == L'Z' || module[0] == L'z') return std::nullopt;
    const std::string folder = detail::hostPathFromWindows(module + PAGE_FOLDER);
    // Comparing with a trailing slash keeps a sibling folder whose name only begins with
    // machineFolder_ from passing.
    if (folder.empty() || folder.compare(0, machineFolder_.size() + 1, machineFolder_ + "/") != 0) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return std::filesystem::path(folder);
}

std::optional<std::string> DesktopSources::iconImage(const std::string& image) const {
    static const std::string prefix = "icon/";
    // At most nine digits always fit in a uint32: "icon/999999999" is the largest name taken,
    // while "icon/" alone or a tenth digit gets none.
    if (image.compare(0, prefix.size(), prefix) != 0 || image.size() == prefix.size() || image.size() > prefix.size() + 9)
        return std::nullopt;
    std::uint32_t number = 0;
    for (std::size_t i = prefix.size(); i < image.size(); ++i) {
        if (image[i] < '0' || image[i] > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(image[i] - '0');
    }
    const std::string* bytes = shell_.iconImage(number);
    if (bytes == nullptr || bytes->empty()) return std::nullopt;
    return *bytes;
}

}  // namespace os::desktop
