/*
 * Hashes the UTF-8 form of a wide text with SHA-1 through OpenSSL and returns the digest as text
 * from toLowerHex, or an empty text when the digest is unavailable or fails.
 */
#include "utility/Sha1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "utility/HexText.h"
#include "utility/StringConversion.h"

namespace vq {

std::wstring sha1Hex(const std::wstring& text) {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    const EVP_MD* sha1 = EVP_get_digestbyname("sha1");
    if (sha1 == nullptr) return std::wstring();

    const std::string utf8 = wideToUtf8(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(utf8.data(), utf8.size(), digest, &digestLength, sha1, nullptr) != 1) return std::wstring();
    return toLowerHex(digest, digestLength);
}

}  // namespace vq
