/*
 * Builds the MD5 authenticator from the prefix, "_" and the even-rounded time using OpenSSL, and
 * accepts a received one that matches the current or the previous 2-second window.
 */
#include "agent/ChallengeCheck.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace agent {

Authenticator authenticatorOf(const std::string& prefix, std::uint32_t secondsSince1970) {
    const std::string text = prefix + "_" + std::to_string(secondsSince1970 & ~std::uint32_t{1});
    Authenticator digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("MD5 is not available");
    return digest;
}

bool acceptsAuthenticator(const Authenticator& authenticator, const std::string& prefix, std::uint32_t now) {
    // Subtracting 2 steps back one window, so at now 1001 the accepted times are 1000 and 998.
    return authenticator == authenticatorOf(prefix, now) || authenticator == authenticatorOf(prefix, now - 2);
}

}  // namespace agent
