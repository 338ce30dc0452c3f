#pragma once
// Who may see the session in a browser: the holder of the desktop's random token, through the
// desktop's own loopback address only. These checks stand between every request and the session.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace os::desktop::web {

// 128 random bits from the host's generator, as 32 lower-case hex digits.
std::string newSecret();

// Writes `text` to `file` so that only the desktop's account can read it (mode 0600 from the
// start, never wider), replacing the file whole. Throws std::system_error.
void writePrivateFile(const std::filesystem::path& file, const std::string& text);

// Equal secrets, compared in time that does not depend on where they differ.
bool sameSecret(std::string_view given, std::string_view secret);

// The desktop's own address as a browser names it: Host "127.0.0.1:PORT", Origin
// "http://127.0.0.1:PORT". Any other name (localhost, a rebound DNS name) is refused.
bool isOwnHost(std::string_view host, unsigned short port);
bool isOwnOrigin(std::string_view origin, unsigned short port);

// The value of `name` in the query of a request target ("/?token=T"), not decoded: the values it
// serves (secrets) are hex.
std::optional<std::string> queryParameter(std::string_view target, std::string_view name);
// The value of cookie `name` in a Cookie header.
std::optional<std::string> cookieValue(std::string_view cookieHeader, std::string_view name);

}  // namespace os::desktop::web
