/*
 * Checks vq::Md5 against the RFC 1321 suite in two ways: streamed through init, update and final,
 * and through the one-shot digest call. For digest, the return code is checked, and so is the
 * untouched output on refused lengths. Other cases feed input in pieces across a 64-byte block and
 * reuse one object after a second init.
 */
#include "utility/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "utility/HexText.h"

namespace {

// Needs init before update. final writes DIGEST_SIZE bytes, which toLowerHex turns into lowercase
// hex text for comparison.
std::wstring md5Hex(const std::string& input) {
    vq::Md5 md5;
    md5.init();
    md5.update(input.data(), input.size());
    unsigned char digest[vq::Md5::DIGEST_SIZE];
    md5.final(digest);
    return vq::toLowerHex(digest, sizeof digest);
}

struct Rfc1321Vector {
    std::string input;
    std::wstring digest;
};

// The test suite of RFC 1321, appendix A.5.
const Rfc1321Vector RFC1321_SUITE[] = {
    {"", L"d41d8cd98f00b204e9800998ecf8427e"},
    {"a", L"0cc175b9c0f1b6a831c399e269772661"},
    {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", L"d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     L"57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesTheRfc1321TestSuite) {
    for (const Rfc1321Vector& vector : RFC1321_SUITE) {
        EXPECT_EQ(md5Hex(vector.input), vector.digest) << "input: \"" << vector.input << "\"";
    }
}

TEST(Md5, DigestHashesTheGivenBytesAndReturnsZero) {
    const std::string input = RFC1321_SUITE[6].input;
    vq::Md5 md5;
    md5.init();
    unsigned char digest[vq::Md5::DIGEST_SIZE] = {};
    // digest takes the output buffer before the length, which is an int, and returns 0 on success.
    EXPECT_EQ(md5.digest(input.data(), digest, static_cast<int>(input.size())), 0);
    EXPECT_EQ(vq::toLowerHex(digest, sizeof digest), RFC1321_SUITE[6].digest);
}

TEST(Md5, DigestRefusesAnEmptyOrNegativeLengthAndWritesNothing) {
    vq::Md5 md5;
    md5.init();
    unsigned char digest[vq::Md5::DIGEST_SIZE];
    // 0xA5 in every byte shows whether a refused call wrote anything.
    std::fill(std::begin(digest), std::end(digest), 0xA5);
    EXPECT_EQ(md5.digest("abc", digest, 0), 1);
    EXPECT_EQ(md5.digest("abc", digest, -3), 1);
    for (unsigned char byte : digest) EXPECT_EQ(byte, 0xA5);
}

TEST(Md5, InputFedInPiecesGivesTheDigestOfTheWhole) {
    const std::string input = RFC1321_SUITE[6].input;  // 80 bytes: crosses a 64-byte block
    vq::Md5 md5;
    md5.init();
    // Pieces start at 0, 7, …, 77, and the last is min(7, 80 − 77) = 3 bytes. The 64-byte block
    // boundary falls inside the piece starting at 63.
    for (std::size_t at = 0; at < input.size(); at += 7) md5.update(input.data() + at, std::min<std::size_t>(7, input.size() - at));
    unsigned char digest[vq::Md5::DIGEST_SIZE];
    md5.final(digest);
    EXPECT_EQ(vq::toLowerHex(digest, sizeof digest), RFC1321_SUITE[6].digest);
}

TEST(Md5, InitDropsWhatWasHashedBefore) {
    vq::Md5 md5;
    md5.init();
    md5.update("stale", 5);
    // The second init discards "stale", so the result equals the digest of "abc" alone.
    md5.init();
    md5.update("abc", 3);
    unsigned char digest[vq::Md5::DIGEST_SIZE];
    md5.final(digest);
    EXPECT_EQ(vq::toLowerHex(digest, sizeof digest), RFC1321_SUITE[2].digest);
}

}  // namespace
