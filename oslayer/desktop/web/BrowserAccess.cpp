/*
 * Makes, stores and checks the desktop's browser secrets and the headers a request must carry.
 * newSecret draws random hex tokens. writePrivateFile and readPreviousAddress save and recover the
 * address line in an owner-only file, and parseAddress accepts only the form addressText builds,
 * plus one trailing newline. tokenProof, sameSecret and the Host, Origin and Sec-Fetch-Site checks
 * decide which requests and sockets get through.
 */
#include "BrowserAccess.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "foundation/UniqueFd.h"

namespace os::desktop::web {

namespace {

// Reads errno as it is built, so it must be called right after the failed call, before anything
// else can change errno.
std::system_error hostError(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Two digits per byte, high nibble first: 0x3a gives "3a", and 16 bytes give 32 characters.
std::string hexOf(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

// Only newSecret's form passes: exactly 32 lower-case hex digits, so upper-case digits are
// refused.
bool isSecretText(std::string_view text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

constexpr std::string_view ADDRESS_START = "http://127.0.0.1:";
constexpr std::string_view TOKEN_START = "/#token=";
// An address and its line end, with room to spare.
constexpr size_t MAX_ADDRESS_FILE = 128;

std::optional<BrowserAddress> parseAddress(std::string_view text) {
    // Only one '\n' is dropped; a "\r\n" leaves a '\r' that fails the token check.
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    if (text.substr(0, ADDRESS_START.size()) != ADDRESS_START) {
        return std::nullopt;
    }
    text.remove_prefix(ADDRESS_START.size());
    size_t portEnd = text.find('/');
    std::string_view portText = text.substr(0, portEnd);
    unsigned short port = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portEnd == std::string_view::npos || portText.empty() || portText[0] == '0' || error != std::errc() ||
        end != portText.data() + portText.size() || text.substr(portEnd, TOKEN_START.size()) != TOKEN_START) {
        return std::nullopt;
    }
    std::string_view token = text.substr(portEnd + TOKEN_START.size());
    if (!isSecretText(token)) {
        return std::nullopt;
    }
    return BrowserAddress{port, std::string(token)};
}

}  // namespace

std::string newSecret() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may fill fewer bytes than asked or be interrupted, so the loop goes on from
        // `filled`. EINTR is retried and other errors throw.
        ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw hostError("getrandom");
        }
        filled += static_cast<size_t>(got);
    }
    return hexOf(bytes, sizeof bytes);
}

std::string addressText(const BrowserAddress& address) {
    return std::string(ADDRESS_START) + std::to_string(address.port) + std::string(TOKEN_START) + address.token;
}

std::optional<BrowserAddress> readPreviousAddress(const std::filesystem::path& file, uid_t account) {
    // O_NOFOLLOW refuses a symbolic link at the path, and O_NONBLOCK keeps the open from waiting
    // on a FIFO, which S_ISREG then refuses.
    os::detail::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    // Any group or other permission bit (0640, say) or another owner rejects the file.
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != account ||
        (info.st_mode & 077) != 0) {
        return std::nullopt;
    }
    char bytes[MAX_ADDRESS_FILE];
    size_t filled = 0;
    // A file that fills all 128 bytes counts as too long. A full address is at most 62 bytes plus
    // its newline.
    while (filled < sizeof bytes) {
        ssize_t got = ::read(fd.get(), bytes + filled, sizeof bytes - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file and errors other than EINTR both stop the loop, leaving the bytes read so
        // far to parseAddress.
        if (got <= 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    return filled < sizeof bytes ? parseAddress(std::string_view(bytes, filled)) : std::nullopt;
}

// The token is the HMAC key and the challenge the message; SHA-256 gives 32 bytes, so 64 hex
// digits.
std::string tokenProof(std::string_view token, std::string_view challenge) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()), reinterpret_cast<const unsigned char*>(challenge.data()),
             challenge.size(), digest, &length) == nullptr) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return hexOf(digest, length);
}

void writePrivateFile(const std::filesystem::path& file, const std::string& text) {
    // A new file beside the old one, created 0600 (the umask can only narrow it), then renamed
    // over it: a reader never sees a half-written file, and no moment leaves it readable by others.
    std::filesystem::path temporary = file;
    temporary += ".new";
    ::unlink(temporary.c_str());
    // O_EXCL with O_NOFOLLOW fails when anything, a link included, sits at the name, so the text
    // never goes into another file.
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
    // Sets exactly 0600 even where the umask took away the owner's own read or write bit.
    if (::fchmod(fd.get(), 0600) != 0) {
        throw hostError("chmod " + temporary.string());
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        throw hostError("rename " + file.string());
    }
}

bool sameSecret(std::string_view given, std::string_view secret) {
    // An empty secret matches nothing. A length mismatch returns at once, so only the byte
    // comparison takes the same time.
    if (given.size() != secret.size() || secret.empty()) {
        return false;
    }
    unsigned char difference = 0;
    // ORing the XORs keeps any difference without branching on where it is: "ab" against "ac"
    // leaves 1.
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
    // A header that is missing passes, but one that is present must match: "same-site" is refused.
    return (!origin || isOwnOrigin(*origin, port)) && (!fetchSite || *fetchSite == "same-origin");
}

bool isFromOwnFrame(std::optional<std::string_view> origin, std::optional<std::string_view> fetchSite,
                    unsigned short port) {
    return (!origin || *origin == "null" || isOwnOrigin(*origin, port)) &&
           (!fetchSite || *fetchSite == "same-origin" || *fetchSite == "cross-site");
}

}  // namespace os::desktop::web
