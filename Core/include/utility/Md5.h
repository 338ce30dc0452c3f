#pragma once
// MD5 (RFC 1321): the watcher pipe's request token, the command channel's authenticator and the
// digest of a file.
#include <cstddef>
#include <memory>

namespace CryptoPP {
namespace Weak1 {
class MD5;
}
}  // namespace CryptoPP

namespace vq {

class Md5 {
public:
    static constexpr std::size_t DIGEST_SIZE = 16;

    // A new object is ready to hash, as after init.
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    // Starts a new digest, dropping whatever was hashed so far.
    void init();
    void update(const void* bytes, std::size_t count);
    // Writes the DIGEST_SIZE bytes of everything hashed since init and starts a new digest.
    void final(unsigned char* digest);

    // Hashes `length` bytes and writes the digest: returns 0, or 1 without writing anything when
    // length is 0 or negative.
    int digest(const void* bytes, unsigned char* digest, int length);

private:
    std::unique_ptr<CryptoPP::Weak1::MD5> hash_;
};

}  // namespace vq
