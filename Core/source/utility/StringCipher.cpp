#include "utility/StringCipher.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <vector>

#include "CipherPassPhrase.h"
#include "os/Text.h"
#include "utility/Base64.h"
#include "utility/BaseError.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

// OpenSSL 3 keeps Blowfish in its legacy provider. Loading a provider by name stops the automatic
// loading of the default one, which the key derivation's SHA-1 needs, so both are loaded, once per
// process. Without the legacy provider no configuration file could be read and no password sent:
// that is an installation fault, reported loudly rather than as wrong texts.
class CipherProviders {
public:
    CipherProviders() {
        legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
        if (legacy_ == nullptr) {
            ERR_clear_error();
            throw BaseError(L"The OpenSSL legacy provider (Blowfish) cannot be loaded");
        }
        default_ = OSSL_PROVIDER_load(nullptr, "default");
        if (default_ == nullptr) {
            ERR_clear_error();
            OSSL_PROVIDER_unload(legacy_);
            throw BaseError(L"The OpenSSL default provider cannot be loaded");
        }
    }
    ~CipherProviders() {
        OSSL_PROVIDER_unload(default_);
        OSSL_PROVIDER_unload(legacy_);
    }
    CipherProviders(const CipherProviders&) = delete;
    CipherProviders& operator=(const CipherProviders&) = delete;

private:
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
};

// A failed load throws out of the initialisation, so the next cipher tries again.
const EVP_CIPHER* blowfishEcb() {
    static const CipherProviders providers;
    return EVP_bf_ecb();
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext newCipherContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw BaseError(L"No memory for a cipher context");
    return context;
}

// EVP lengths are ints; one block of padding more must still fit.
void checkCipherLength(std::size_t length, int blockSize) {
    if (length > static_cast<std::size_t>(INT_MAX - 2 * blockSize)) throw BaseError(L"Text too long for the cipher");
}

std::string passPhraseBytes(const std::wstring& passPhrase, bool reverse) {
    std::string bytes = passPhrase.empty() ? narrowBytes(defaultCipherPassPhrase()) : narrowBytes(passPhrase);
    if (passPhrase.empty() || reverse) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

}  // namespace

StringCipher::StringCipher(const std::wstring& passPhrase, bool reverse) {
    const EVP_CIPHER* cipher = blowfishEcb();
    std::string phrase = passPhraseBytes(passPhrase, reverse);
    // One unsalted SHA-1 round: the key is the first 16 bytes of SHA-1 of the pass phrase. The
    // installed files and the agent derive it the same way.
    const int keyLength = EVP_BytesToKey(cipher, EVP_sha1(), nullptr, reinterpret_cast<const unsigned char*>(phrase.data()),
                                         static_cast<int>(phrase.size()), 1, key_.data(), nullptr);
    OPENSSL_cleanse(phrase.data(), phrase.size());
    if (keyLength <= 0) throw BaseError(L"The cipher key cannot be derived");
    blockSize_ = EVP_CIPHER_get_block_size(cipher);
}

StringCipher::~StringCipher() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::wstring StringCipher::encrypt(const std::wstring& text) const {
    return widenBytes(encryptBytes(narrowBytes(text)));
}

std::string StringCipher::encryptBytes(const std::string& plainBytes) const {
    if (plainBytes.empty()) return std::string();
    checkCipherLength(plainBytes.size(), blockSize_);

    std::vector<unsigned char> cipherBytes(plainBytes.size() + static_cast<std::size_t>(blockSize_));
    CipherContext context = newCipherContext();
    int updated = 0;
    int finished = 0;
    if (EVP_EncryptInit_ex(context.get(), blowfishEcb(), nullptr, key_.data(), nullptr) != 1 ||
        EVP_EncryptUpdate(context.get(), cipherBytes.data(), &updated,
                          reinterpret_cast<const unsigned char*>(plainBytes.data()),
                          static_cast<int>(plainBytes.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipherBytes.data() + updated, &finished) != 1) {
        ERR_clear_error();
        throw BaseError(L"Enciphering failed");
    }
    return encodeBase64Lines(
        std::string(reinterpret_cast<const char*>(cipherBytes.data()), static_cast<std::size_t>(updated + finished)));
}

std::wstring StringCipher::decryptBytes(const unsigned char* bytes, std::size_t length) const {
    if (length == 0) return std::wstring();
    checkCipherLength(length, blockSize_);

    std::vector<unsigned char> plainBytes(length + static_cast<std::size_t>(blockSize_));
    CipherContext context = newCipherContext();
    int updated = 0;
    if (EVP_DecryptInit_ex(context.get(), blowfishEcb(), nullptr, key_.data(), nullptr) != 1 ||
        EVP_DecryptUpdate(context.get(), plainBytes.data(), &updated, bytes, static_cast<int>(length)) != 1) {
        ERR_clear_error();
        throw BaseError(L"Deciphering failed");
    }
    // The final call checks and strips the padding of the last block; when that block is not
    // valid, only what came before it is kept.
    int finished = 0;
    if (EVP_DecryptFinal_ex(context.get(), plainBytes.data() + updated, &finished) != 1) {
        ERR_clear_error();
        finished = 0;
    }
    const std::size_t plainLength = static_cast<std::size_t>(updated + finished);
    return os::fromUtf16le(plainBytes.data(), plainLength - plainLength % 2);
}

std::wstring StringCipher::decryptBase64(const std::string& text) const {
    const std::string cipherBytes = decodeBase64(text);
    return decryptBytes(reinterpret_cast<const unsigned char*>(cipherBytes.data()), cipherBytes.size());
}

std::wstring StringCipher::decryptStream(std::istream& stream) const {
    stream.seekg(0, std::ios::end);
    const std::streamoff length = stream.tellg();
    if (!stream || length < 0) throw BaseError(L"The enciphered stream cannot be read");
    stream.seekg(0, std::ios::beg);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (!stream.read(text.data(), length)) throw BaseError(L"The enciphered stream cannot be read");
    return decryptBase64(text);
}

}  // namespace vq
