#pragma once
// Who may see the session in a browser: the holder of the desktop's random token, through the
// desktop's own loopback address only, from the desktop's own page. These checks stand between every
// request and the session.
#include <sys/types.h>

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

// The address a browser opens: the desktop's port and its token.
struct BrowserAddress {
    unsigned short port = 0;
    std::string token;
};

// "http://127.0.0.1:PORT/#token=<32 hex digits>"
std::string addressText(const BrowserAddress& address);

// The address a desktop of this session gave before, from `file` (the session's "browser-url"),
// when the file is still the account's own: a regular file of `account` that no one else may read
// or write, holding just such an address. Anything else gives none (a new address is made).
std::optional<BrowserAddress> readPreviousAddress(const std::filesystem::path& file, uid_t account);

// What shows a page that the desktop it reached holds its token, without the token leaving either:
// HMAC-SHA-256 of the page's random challenge under the token, as hex digits.
std::string tokenProof(std::string_view token, std::string_view challenge);

// Equal secrets, compared in time that does not depend on where they differ.
bool sameSecret(std::string_view given, std::string_view secret);

// The desktop's own address as a browser names it: Host "127.0.0.1:PORT", Origin
// "http://127.0.0.1:PORT". Any other name (localhost, a rebound DNS name) is refused.
bool isOwnHost(std::string_view host, unsigned short port);
bool isOwnOrigin(std::string_view origin, unsigned short port);

// Where a request that carries the session's token or one of its capabilities comes from, as the
// browser tells it: `origin` and `fetchSite` are the Origin and Sec-Fetch-Site headers, none when
// the request has none (a browser leaves out Origin on a page's images and frames, and an older
// one Sec-Fetch-Site). Both name the desktop's own page: another origin, an opaque one ("null") or
// "same-site" (another port of 127.0.0.1) is refused.
bool isFromOwnPage(std::optional<std::string_view> origin, std::optional<std::string_view> fetchSite,
                   unsigned short port);
// The same for the requests made inside a dialog's sandboxed frame, whose origin is opaque: such a
// browser sends "null" and calls them "cross-site". Any named origin other than the desktop's, and
// "same-site", are still refused; the frame's capability is what grants them.
bool isFromOwnFrame(std::optional<std::string_view> origin, std::optional<std::string_view> fetchSite,
                    unsigned short port);

}  // namespace os::desktop::web
