/*
 * Converts bytes to and from base64. Encoding runs through an OpenSSL filter chain into a memory
 * buffer; decoding uses a Crypto++ decoder.
 */
#include "utility/Base64.h"

#include <climits>
#include <cryptopp/base64.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>

#include "utility/BaseError.h"

namespace vq {

namespace {

struct BioChainFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioChainFree>;

}  // namespace

// OpenSSL's base64 filter breaks its output into lines of 64 characters on its own.
std::string encodeBase64Lines(const std::string& bytes) {
    // Empty input gives empty text without building the chain.
    if (bytes.empty()) return std::string();
    // BIO_write takes an int length, so larger input is refused.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw BaseError(L"Base64 input too large");

    BioChain chain(BIO_new(BIO_f_base64()));
    if (!chain) throw BaseError(L"Base64 encoder unavailable");
    BIO* memory = BIO_new(BIO_s_mem());
    if (memory == nullptr) throw BaseError(L"Base64 encoder unavailable");
    BIO_push(chain.get(), memory);  // the chain owns the memory buffer from here on

    if (BIO_write(chain.get(), bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()) ||
        BIO_flush(chain.get()) != 1) {
        throw BaseError(L"Base64 encoding failed");
    }
    char* text = nullptr;
    // The text is read from the memory buffer, which the chain still owns, before the chain is
    // freed on return.
    const long length = BIO_get_mem_data(memory, &text);
    return std::string(text, static_cast<std::size_t>(length));
}

std::string decodeBase64(const std::string& text) {
    CryptoPP::Base64Decoder decoder;
    decoder.Put(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    decoder.MessageEnd();
    // Output is sized by what the decoder holds after MessageEnd, then copied out in one Get.
    std::string bytes(static_cast<std::size_t>(decoder.MaxRetrievable()), '\0');
    decoder.Get(reinterpret_cast<CryptoPP::byte*>(bytes.data()), bytes.size());
    return bytes;
}

}  // namespace vq
