#pragma once
// The symmetric text cipher shared with the agent and the installer: Blowfish-ECB under a key
// derived from a pass phrase, carried as base64 text. It enciphers the password sent to the agent
// and deciphers the installed configuration files.
#include <array>
#include <cstddef>
#include <istream>
#include <string>

namespace vq {

class StringCipher {
public:
    // An empty pass phrase selects the product's default pass phrase: the machine's
    // "CipherPassPhrase" setting, or the built-in phrase when that is missing or malformed (taken
    // reversed; `reverse` is then ignored). Any other pass phrase is taken as it is, or reversed
    // when `reverse` is true.
    // Only the low byte of each character counts. Throws vq::BaseError when the platform's crypto
    // library cannot offer the cipher.
    explicit StringCipher(const std::wstring& passPhrase = std::wstring(), bool reverse = false);
    ~StringCipher();
    StringCipher(const StringCipher&) = delete;
    StringCipher& operator=(const StringCipher&) = delete;

    // Enciphers the low byte of each character and returns the ciphertext as base64 with a line
    // feed after every 64 characters and after the last line; the empty text gives the empty text.
    std::wstring encrypt(const std::wstring& text) const;
    // The same for raw bytes, with the base64 as narrow text: the form of an installed
    // configuration file when the bytes are its UTF-16LE text.
    std::string encryptBytes(const std::string& plainBytes) const;

    // Deciphers ciphertext whose plaintext is UTF-16LE text (an odd last byte is ignored). When the
    // last block carries no valid padding (wrong pass phrase, damaged data), the text deciphered
    // before that block is returned; the reader of the text has to reject it.
    std::wstring decryptBytes(const unsigned char* bytes, std::size_t length) const;
    // Base64 in any line layout (characters outside the alphabet are skipped), then decryptBytes.
    std::wstring decryptBase64(const std::string& text) const;
    // decryptBase64 of the whole stream. Throws vq::BaseError when the stream cannot be read.
    std::wstring decryptStream(std::istream& stream) const;

private:
    static constexpr std::size_t KEY_FIELD_SIZE = 32;

    std::array<unsigned char, KEY_FIELD_SIZE> key_{};  // the derived key in its first bytes
    int blockSize_ = 0;
};

}  // namespace vq
