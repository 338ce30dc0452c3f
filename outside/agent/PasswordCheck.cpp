/*
 * Checks an enciphered password. The constructor derives a 16-byte Blowfish key from the SHA-1 of
 * the reversed pass phrase. decipher turns base64 text back into plain text with Blowfish-ECB, and
 * matches compares that text with the upper-case hex SHA-1 of the given password. The OpenSSL
 * providers that Blowfish needs are loaded on the first decipher call and kept for the process.
 */
#include "agent/PasswordCheck.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace agent {

namespace {

// Blowfish lives in OpenSSL 3's legacy provider; loading a provider by name needs the default one
// loaded as well. Both are loaded once for the process and unloaded at its end.
class Providers {
public:
    Providers() : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")), default_(OSSL_PROVIDER_load(nullptr, "default")) {}
    ~Providers() {
        if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
        if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    }
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;
    bool loaded() const { return legacy_ != nullptr && default_ != nullptr; }

private:
    OSSL_PROVIDER* legacy_;
    OSSL_PROVIDER* default_;
};

void loadProviders() {
    // Constructed once by the first call; if either load failed, every call throws, not just the
    // first.
    static const Providers providers;
    if (!providers.loaded()) throw std::runtime_error("the OpenSSL legacy provider (Blowfish) cannot be loaded");
}

std::optional<std::vector<unsigned char>> decodeBase64(const std::string& text) {
    std::string compact;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    // Whitespace is dropped first; what remains must be non-empty whole groups of four characters.
    if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> bytes(compact.size() / 4 * 3);
    int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                 static_cast<int>(compact.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding's bytes as data.
    std::size_t padding = compact.size() - compact.find_last_not_of('=') - 1;
    // Example: "QUI=" decodes to 3 bytes by EVP_DecodeBlock's count; one "=" follows the last data
    // character, so 2 bytes remain.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace

PasswordCheck::PasswordCheck(const std::string& passPhrase) {
    std::string reversed(passPhrase.rbegin(), passPhrase.rend());
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(reversed.data()), reversed.size(), digest);
    // SHA-1 gives 20 bytes; only the first 16, the size of key_, become the key.
    std::copy(digest, digest + sizeof key_, key_);
}

std::optional<std::string> PasswordCheck::decipher(const std::string& encoded) const {
    loadProviders();
    std::optional<std::vector<unsigned char>> cipherText = decodeBase64(encoded);
    if (!cipherText) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Eight bytes more than the cipher text, one Blowfish block, as room the EVP calls may need.
    std::vector<unsigned char> plain(cipherText->size() + 8);
    int length = 0;
    int last = 0;
    // EVP_DecryptFinal_ex checks and removes the block padding, so text that does not end in valid
    // padding yields nothing.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_bf_ecb(), nullptr, key_, nullptr) != 1 ||
        EVP_DecryptUpdate(context.get(), plain.data(), &length, cipherText->data(),
                          static_cast<int>(cipherText->size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &last) != 1)
        return std::nullopt;
    return std::string(plain.begin(), plain.begin() + length + last);
}

bool PasswordCheck::matches(const std::string& encoded, const std::string& password) const {
    std::optional<std::string> plain = decipher(encoded);
    // The comparison is against 40 upper-case hex digits; a lower-case digest never matches.
    return plain && *plain == sha1UpperHex(password);
}

std::string PasswordCheck::sha1UpperHex(const std::string& bytes) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace agent
