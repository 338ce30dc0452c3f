/*
 * Wraps a Crypto++ MD5 held through a pointer: init restarts it, update feeds bytes and final
 * writes the digest.
 */
#include "utility/Md5.h"

// Crypto++ declares MD5 in its Weak1 namespace only with this macro set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

namespace vq {

Md5::Md5() : hash_(std::make_unique<CryptoPP::Weak1::MD5>()) {}

Md5::~Md5() = default;

void Md5::init() { hash_->Restart(); }

void Md5::update(const void* bytes, std::size_t count) {
    if (count == 0) return;
    hash_->Update(static_cast<const CryptoPP::byte*>(bytes), count);
}

void Md5::final(unsigned char* digest) { hash_->Final(digest); }

int Md5::digest(const void* bytes, unsigned char* digest, int length) {
    if (length <= 0) return 1;
    update(bytes, static_cast<std::size_t>(length));
    final(digest);
    return 0;
}

}  // namespace vq
