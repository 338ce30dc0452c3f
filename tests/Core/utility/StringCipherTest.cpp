#include "utility/StringCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "os/Text.h"
#include "utility/BaseError.h"

namespace {

// Ciphertexts made independently with OpenSSL's command-line tool, whose key derivation
// (-md sha1 -nosalt: the first 16 bytes of SHA-1 of the pass phrase) and padding are the ones the
// agent and the installed files use:
//   printf 'Hello, World!' |
//     openssl enc -bf-ecb -provider legacy -provider default -md sha1 -nosalt -pass pass:secret -base64
const std::wstring HELLO = L"Hello, World!";
const std::wstring HELLO_UNDER_SECRET = L"7XLEgJAQvBvepG1H5+9uxg==\n";

//   printf 'Gr\xc3\xbc\xc3\x9fe aus K\xc3\xb6ln: 10 \xe2\x82\xac f\xc3\xbcr \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80' |
//     iconv -f UTF-8 -t UTF-16LE | openssl enc (as above) -pass pass:secret -base64
const std::wstring GREETING = {L'G', L'r', wchar_t(0xFC), wchar_t(0xDF), L'e', L' ', L'a', L'u', L's', L' ', L'K', wchar_t(0xF6),
                               L'l', L'n', L':', L' ', L'1', L'0', L' ', wchar_t(0x20AC), L' ', L'f', wchar_t(0xFC), L'r', L' ',
                               wchar_t(0x4E16), wchar_t(0x754C), L' ', wchar_t(0x1F600)};
const std::string GREETING_UNDER_SECRET =
    "uSj6PcIb/bc0n+DXs1JBjE/rcna5NW4gCAGX8pWWllqFbYvRMqZbTuX2NEVL5DUJ\n"
    "u8Th23PBKHZrp8X+e5/N2Q==\n";

// The upper-case SHA-1 of "abc", as the command channel sends a password, under the built-in
// default pass phrase, taken reversed as the cipher takes it:
//   printf 'A9993E364706816ABA3E25717850C26C9CD0D89D' | openssl enc (as above) -pass pass:<reversed phrase> -base64
// A change of the default pass phrase would break every installed configuration file and the
// agent's password check, so the test pins it.
const std::wstring PASSWORD_HASH = L"A9993E364706816ABA3E25717850C26C9CD0D89D";
const std::wstring PASSWORD_HASH_UNDER_DEFAULT = L"PmZhsYFBTdbxreoAKRaYBOHUObVMpEyos7yn8h+Y9PnrHxh59KHci7p337zngSmk\n";

//   printf 'ABCDEFGH' | iconv -t UTF-16LE | openssl enc (as above) -pass pass:secret | xxd
// Two blocks of text, then a whole block of padding.
const unsigned char ABCDEFGH_UNDER_SECRET[24] = {0x75, 0xd5, 0x0b, 0xf7, 0xc2, 0x2f, 0x8a, 0x74, 0x24, 0x38, 0x76, 0x30,
                                                 0x93, 0x83, 0x71, 0x80, 0xc1, 0xc7, 0x92, 0x06, 0xa8, 0x3a, 0x04, 0xe2};

std::string withoutLineBreaks(std::string text) {
    std::string joined;
    for (char c : text) {
        if (c != '\n') joined.push_back(c);
    }
    return joined;
}

TEST(StringCipher, EncryptMatchesOpenSslOfTheLowBytes) {
    EXPECT_EQ(vq::StringCipher(L"secret").encrypt(HELLO), HELLO_UNDER_SECRET);
    EXPECT_EQ(vq::StringCipher(L"terces", true).encrypt(HELLO), HELLO_UNDER_SECRET);
    // U+0121 enciphers as its low byte, "!".
    EXPECT_EQ(vq::StringCipher(L"secret").encrypt(L"Hello, World" + std::wstring(1, wchar_t(0x121))), HELLO_UNDER_SECRET);
}

TEST(StringCipher, EmptyPassPhraseSelectsTheBuiltInDefault) {
    EXPECT_EQ(vq::StringCipher().encrypt(PASSWORD_HASH), PASSWORD_HASH_UNDER_DEFAULT);
    EXPECT_EQ(vq::StringCipher(L"", true).encrypt(PASSWORD_HASH), PASSWORD_HASH_UNDER_DEFAULT);
}

TEST(StringCipher, EncryptBreaksTheBase64IntoLinesOfSixtyFour) {
    // 8 characters: 16 bytes of ciphertext, one line of 24.
    const std::wstring eight = vq::StringCipher(L"secret").encrypt(L"12345678");
    ASSERT_EQ(eight.size(), 25u);
    EXPECT_EQ(eight.find(L'\n'), 24u);

    // 48 characters: 56 bytes of ciphertext, 76 characters split after 64.
    const std::wstring fortyEight = vq::StringCipher(L"secret").encrypt(std::wstring(48, L'x'));
    ASSERT_EQ(fortyEight.size(), 78u);
    EXPECT_EQ(fortyEight.find(L'\n'), 64u);
    EXPECT_EQ(fortyEight.back(), L'\n');

    EXPECT_EQ(vq::StringCipher(L"secret").encrypt(L""), L"");
}

TEST(StringCipher, DecryptBase64ReadsOpenSslCiphertextOfUtf16Text) {
    const vq::StringCipher cipher(L"secret");
    EXPECT_EQ(cipher.decryptBase64(GREETING_UNDER_SECRET), GREETING);
    EXPECT_EQ(cipher.decryptBase64(withoutLineBreaks(GREETING_UNDER_SECRET)), GREETING);
    EXPECT_EQ(cipher.decryptBase64("uSj6 PcIb /bc0\r\n n+DX" + GREETING_UNDER_SECRET.substr(16)), GREETING);
    EXPECT_EQ(cipher.decryptBase64(""), L"");
}

TEST(StringCipher, EncryptBytesOfUtf16TextRoundTripsThroughDecryptBase64) {
    std::wstring document = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<productParameters>";
    for (int i = 0; i < 40; ++i) document += L"<item>" + GREETING + L"</item>\r\n";
    document += L"</productParameters>\r\n";

    const vq::StringCipher cipher;
    const std::string enciphered = cipher.encryptBytes(os::toUtf16le(document));
    EXPECT_EQ(cipher.decryptBase64(enciphered), document);
    EXPECT_EQ(vq::StringCipher(L"secret").encryptBytes(os::toUtf16le(GREETING)), GREETING_UNDER_SECRET);
}

TEST(StringCipher, WrongPassPhraseGivesAnotherTextWithoutFailing) {
    std::wstring deciphered;
    EXPECT_NO_THROW(deciphered = vq::StringCipher(L"secreT").decryptBase64(GREETING_UNDER_SECRET));
    EXPECT_NE(deciphered, GREETING);
}

TEST(StringCipher, DamagedLastBlockGivesTheTextBeforeIt) {
    const vq::StringCipher cipher(L"secret");
    EXPECT_EQ(cipher.decryptBytes(ABCDEFGH_UNDER_SECRET, 24), L"ABCDEFGH");
    // The padding block lost: the second text block is taken as the last, and its padding is not
    // valid.
    EXPECT_EQ(cipher.decryptBytes(ABCDEFGH_UNDER_SECRET, 16), L"ABCD");
    // Bytes missing from the last block: the whole blocks before it are kept.
    EXPECT_EQ(cipher.decryptBytes(ABCDEFGH_UNDER_SECRET, 20), L"ABCDEFGH");
    // A damaged padding block.
    unsigned char damaged[24];
    std::copy(std::begin(ABCDEFGH_UNDER_SECRET), std::end(ABCDEFGH_UNDER_SECRET), damaged);
    damaged[23] ^= 0x01;
    EXPECT_EQ(cipher.decryptBytes(damaged, 24), L"ABCDEFGH");
    EXPECT_EQ(cipher.decryptBytes(ABCDEFGH_UNDER_SECRET, 0), L"");
}

TEST(StringCipher, DecryptStreamReadsTheWholeStream) {
    const vq::StringCipher cipher(L"secret");
    std::istringstream file(GREETING_UNDER_SECRET);
    file.get();  // a stream already read from is still read from its start
    EXPECT_EQ(cipher.decryptStream(file), GREETING);

    std::istringstream empty("");
    EXPECT_EQ(cipher.decryptStream(empty), L"");
    std::istringstream blank(" \r\n\r\n ");
    EXPECT_EQ(cipher.decryptStream(blank), L"");
}

TEST(StringCipher, DecryptStreamRefusesAStreamThatCannotBeRead) {
    std::ifstream missing("/nonexistent/folder/ProductParameters.xml", std::ios::binary);
    EXPECT_THROW(vq::StringCipher(L"secret").decryptStream(missing), vq::BaseError);
}

// Without Blowfish no configuration file can be read: the cipher fails loudly instead of handing
// out wrong texts. The child process is a fresh one, so the provider is not yet loaded there.
TEST(StringCipherDeathTest, FailsLoudlyWithoutTheLegacyProvider) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("OPENSSL_MODULES", "/nonexistent", 1);
            try {
                vq::StringCipher cipher(L"secret");
            } catch (const vq::BaseError& error) {
                std::fprintf(stderr, "%s\n", error.what());
                std::exit(3);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(3), "legacy provider");
}

}  // namespace
