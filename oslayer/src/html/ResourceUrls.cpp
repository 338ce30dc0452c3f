#include "html/ResourceUrls.h"

#include <strings.h>

namespace os::detail {

namespace {

constexpr char SCHEME[] = "res://";
constexpr std::size_t SCHEME_LENGTH = sizeof SCHEME - 1;

// The separator at `at`: its length, 0 when there is none.
std::size_t separatorAt(const std::string& text, std::size_t at) {
    if (at >= text.size()) return 0;
    if (text.compare(at, 2, "\\\\") == 0) return 2;
    if (text[at] == '\\' || text[at] == '/') return 1;
    if (text.size() - at >= 3 && strncasecmp(text.c_str() + at, "%5C", 3) == 0) return 3;
    return 0;
}

// A resource name ends where a quote, a bracket, white space or a query would.
bool endsName(char c) {
    return c == '\'' || c == '"' || c == ')' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' ||
           c == '?' || c == '#';
}

// Parses a URL starting at `start` of `text`; `end` receives where it ends.
std::optional<ResourceAddress> parseAt(const std::string& text, std::size_t start, std::size_t& end) {
    if (text.compare(start, SCHEME_LENGTH, SCHEME) != 0) return std::nullopt;
    std::string library;
    std::size_t at = start + SCHEME_LENGTH;
    while (at < text.size()) {
        if (const std::size_t separator = separatorAt(text, at)) {
            const bool libraryEnds = library.size() >= 4 && strcasecmp(library.c_str() + library.size() - 4, ".dll") == 0;
            at += separator;
            if (libraryEnds) break;
            library += '\\';
            continue;
        }
        if (text[at] == '\'' || text[at] == '"') return std::nullopt;
        library += text[at++];
    }
    if (library.size() < 4 || strcasecmp(library.c_str() + library.size() - 4, ".dll") != 0) return std::nullopt;
    std::string name;
    while (at < text.size() && !endsName(text[at]) && separatorAt(text, at) == 0) name += text[at++];
    if (name.empty()) return std::nullopt;
    end = at;
    return ResourceAddress{library, name};
}

}  // namespace

std::optional<ResourceAddress> parseResourceUrl(const std::string& url) {
    std::size_t end = 0;
    std::optional<ResourceAddress> address = parseAt(url, 0, end);
    if (!address) return std::nullopt;
    // A page's own fragment or query is no part of the resource.
    if (end != url.size() && url[end] != '#' && url[end] != '?') return std::nullopt;
    return address;
}

std::string pageUrl(const std::string& library, unsigned number) {
    return std::string(SCHEME) + library + "/" + std::to_string(number);
}

std::string rewriteResourceUrls(const std::string& value,
                                const std::function<std::string(const ResourceAddress&)>& address) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = value.find(SCHEME); at != std::string::npos; at = value.find(SCHEME, at + 1)) {
        std::size_t end = 0;
        const std::optional<ResourceAddress> found = parseAt(value, at, end);
        if (!found) continue;
        out.append(value, copied, at - copied);
        out += address(*found);
        copied = end;
        at = end - 1;
    }
    out.append(value, copied, std::string::npos);
    return out;
}

}  // namespace os::detail
