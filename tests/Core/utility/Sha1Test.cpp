#include "utility/Sha1.h"

#include <gtest/gtest.h>

namespace {

struct Sha1Vector {
    std::wstring text;
    std::wstring digest;
};

// FIPS 180 examples, then two texts hashed in their UTF-8 form (c3 a9; e2 82 ac f0 9f 98 80), whose
// digests were computed with `printf '<bytes>' | sha1sum`.
const Sha1Vector SHA1_VECTORS[] = {
    {L"abc", L"a9993e364706816aba3e25717850c26c9cd0d89d"},
    {L"", L"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {L"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", L"84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::wstring{wchar_t(0xE9)}, L"bf15be717ac1b080b4f1c456692825891ff5073d"},
    {std::wstring{wchar_t(0x20AC), wchar_t(0x1F600)}, L"136f4741a0b5d65a6ea8c19d7582efb7753902b2"},
};

TEST(Sha1Hex, GivesLowerCaseHexOfTheUtf8Bytes) {
    for (const Sha1Vector& vector : SHA1_VECTORS) {
        EXPECT_EQ(vq::sha1Hex(vector.text), vector.digest);
    }
}

}  // namespace
