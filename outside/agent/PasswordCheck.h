#pragma once
// The agent's check of an enciphered password (shutdown and log-feature commands). The senders
// send the upper-case hexadecimal SHA-1 digest of the password's UTF-8 form, enciphered with
// Blowfish-ECB (PKCS#5 padding) under the first 16 bytes of the SHA-1 digest of the reversed pass
// phrase, as base64 text. Written from the agent's side with OpenSSL, apart from the senders' code.
#include <optional>
#include <string>

namespace agent {

class PasswordCheck {
public:
    // `passPhrase`: the bytes of the cipher's pass phrase, in their given order.
    explicit PasswordCheck(const std::string& passPhrase);

    // The deciphered text of `encoded` (base64, line feeds allowed); nothing when it cannot be
    // deciphered.
    std::optional<std::string> decipher(const std::string& encoded) const;
    // Whether `encoded` carries `password` (UTF-8).
    bool matches(const std::string& encoded, const std::string& password) const;

    // The upper-case hexadecimal SHA-1 digest of `bytes`.
    static std::string sha1UpperHex(const std::string& bytes);

private:
    unsigned char key_[16];
};

}  // namespace agent
