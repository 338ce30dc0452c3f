#pragma once
// res:// URLs: "res://<library path>/<resource name>", the library a Windows path ending in ".dll"
// (its folder on the machine, os/Resources.h). The separator before the name may be "/", "\",
// "\\" (inside a script string) or "%5C", and so may those inside the path.
#include <functional>
#include <optional>
#include <string>

namespace os::detail {

struct ResourceAddress {
    std::string library;  // Windows path, UTF-8, with single backslashes
    std::string name;
};

// Absent when `url` is not a res:// URL with a library and a name.
std::optional<ResourceAddress> parseResourceUrl(const std::string& url);
// The URL of a page resource by number, as the browser control names it.
std::string pageUrl(const std::string& library, unsigned number);

// Replaces every res:// URL inside an attribute value (a src, or a script in an event handler
// attribute) by what `address` makes of it; text that is no such URL stays as it is.
std::string rewriteResourceUrls(const std::string& value,
                                const std::function<std::string(const ResourceAddress&)>& address);

}  // namespace os::detail
