#pragma once
// The file a resource URL names inside a library's folder, and nothing outside it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace os::desktop::web {

// %XX decoded; none when an escape is malformed or decodes to NUL.
std::optional<std::string> percentDecode(std::string_view text);

// The regular file `encodedName` (a URL path, still %-encoded, '/' between folders) names inside
// `folder`; none for "." or ".." steps (also encoded), backslashes, absolute paths, empty steps,
// and names whose real path (links followed) leads out of the folder.
std::optional<std::filesystem::path> resourceFile(const std::filesystem::path& folder, std::string_view encodedName);

}  // namespace os::desktop::web
