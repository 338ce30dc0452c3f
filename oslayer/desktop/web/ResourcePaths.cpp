/*
 * Maps a %-encoded URL path to a regular file inside a folder. percentDecode runs first, so an
 * encoded "%2F" becomes a real separator and "%2e%2e" a ".." step that the step check then
 * refuses. resourceFile resolves the folder and the file with canonical, following links, and
 * keeps the file only when its real path lies under the folder's.
 */
#include "ResourcePaths.h"

#include <system_error>

namespace os::desktop::web {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Compares whole path elements, not characters: with folder /a/b, the file /a/bc/x differs at "bc"
// and is outside.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto f = file.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
        if (f == file.end() || *f != *part) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Needs two characters after '%': for "ab%4", i=2 and i+2=4 reaches the size, so the text
        // is refused.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        // For "%2e", 2*16+14 gives 46, a '.'.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::filesystem::path> resourceFile(const std::filesystem::path& folder, std::string_view encodedName) {
    std::optional<std::string> name = percentDecode(encodedName);
    if (!name || name->empty() || name->front() == '/' || name->find('\\') != std::string::npos) {
        return std::nullopt;
    }
    std::filesystem::path relative;
    size_t start = 0;
    // Using <= lets a trailing slash yield a last, empty step: "a/" gives "" at start 2 and is
    // refused.
    while (start <= name->size()) {
        size_t slash = name->find('/', start);
        std::string step = name->substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (step.empty() || step == "." || step == "..") {
            return std::nullopt;
        }
        relative /= step;
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    std::error_code error;
    std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error) {
        return std::nullopt;
    }
    // canonical fails on a name that does not exist, so a missing file yields none.
    std::filesystem::path file = std::filesystem::canonical(root / relative, error);
    if (error || !isInside(file, root) || !std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

}  // namespace os::desktop::web
