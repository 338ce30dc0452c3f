#include "BrowserAccess.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "foundation/UniqueFd.h"

namespace os::desktop::web {

namespace {

std::system_error hostError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::string newSecret() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw hostError("getrandom");
        }
        filled += static_cast<size_t>(got);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

void writePrivateFile(const std::filesystem::path& file, const std::string& text) {
    // A new file beside the old one, created 0600 (the umask can only narrow it), then renamed
    // over it: a reader never sees a half-written file, and no moment leaves it readable by others.
    std::filesystem::path temporary = file;
    temporary += ".new";
    ::unlink(temporary.c_str());
    os::detail::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        throw hostError("create " + temporary.string());
    }
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw hostError("write " + temporary.string());
        }
        written += static_cast<size_t>(n);
    }
    if (::fchmod(fd.get(), 0600) != 0) {
        throw hostError("chmod " + temporary.string());
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        throw hostError("rename " + file.string());
    }
}

bool sameSecret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size() || secret.empty()) {
        return false;
    }
    unsigned char difference = 0;
    for (size_t i = 0; i < secret.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return difference == 0;
}

bool isOwnHost(std::string_view host, unsigned short port) {
    return host == "127.0.0.1:" + std::to_string(port);
}

bool isOwnOrigin(std::string_view origin, unsigned short port) {
    return origin == "http://127.0.0.1:" + std::to_string(port);
}

bool isFromOwnPage(std::optional<std::string_view> origin, std::optional<std::string_view> fetchSite,
                   unsigned short port) {
    return (!origin || isOwnOrigin(*origin, port)) && (!fetchSite || *fetchSite == "same-origin");
}

bool isFromOwnFrame(std::optional<std::string_view> origin, std::optional<std::string_view> fetchSite,
                    unsigned short port) {
    return (!origin || *origin == "null" || isOwnOrigin(*origin, port)) &&
           (!fetchSite || *fetchSite == "same-origin" || *fetchSite == "cross-site");
}

}  // namespace os::desktop::web
