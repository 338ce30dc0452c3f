// The agent stand-in's checks against known answers made with other tools (md5sum, and openssl enc
// for the Blowfish cipher text), with a test prefix and pass phrase.
#include <gtest/gtest.h>

#include "agent/ChallengeCheck.h"
#include "agent/PasswordCheck.h"

namespace {

using agent::Authenticator;

const std::string TEST_PREFIX = "TestPfx1";
const std::string TEST_PASS_PHRASE = "Test phrase 42";

// printf 'TestPfx1_1262304000' | md5sum
const Authenticator KNOWN_AUTHENTICATOR = {0x87, 0x83, 0xb0, 0x3c, 0x13, 0xcb, 0xf0, 0x3a,
                                           0xfd, 0x96, 0xa5, 0x90, 0x10, 0x37, 0x9d, 0xc8};
// The upper-case SHA-1 of "s3cret" enciphered with Blowfish-ECB under the first 16 bytes of the
// SHA-1 of the reversed pass phrase, as base64 in lines of 64 with a final line feed.
const std::string KNOWN_ENCODED = "PpaUCwNF/XTJOPzvY+g4jc2b6Y4aoH7uploJISTGd1jYLXzr6gCp4U+zPR9IFkxg\n";

TEST(AgentChecksTest, AuthenticatorOfTheEvenSecondAndTheOddOneAfterIt) {
    EXPECT_EQ(agent::authenticatorOf(TEST_PREFIX, 1262304000), KNOWN_AUTHENTICATOR);
    EXPECT_EQ(agent::authenticatorOf(TEST_PREFIX, 1262304001), KNOWN_AUTHENTICATOR);
    EXPECT_NE(agent::authenticatorOf(TEST_PREFIX, 1262304002), KNOWN_AUTHENTICATOR);
    EXPECT_NE(agent::authenticatorOf("TestPfx2", 1262304000), KNOWN_AUTHENTICATOR);
}

TEST(AgentChecksTest, AcceptsTheCurrentAndThePreviousWindowOnly) {
    struct Case {
        std::uint32_t now;
        bool accepted;
    } cases[] = {{1262303999, false}, {1262304000, true}, {1262304001, true},
                 {1262304002, true},  {1262304003, true}, {1262304004, false}};
    for (const Case& c : cases)
        EXPECT_EQ(agent::acceptsAuthenticator(KNOWN_AUTHENTICATOR, TEST_PREFIX, c.now), c.accepted) << c.now;
}

TEST(AgentChecksTest, PasswordIsTheCipherTextOfTheUpperCaseSha1) {
    agent::PasswordCheck check(TEST_PASS_PHRASE);
    EXPECT_EQ(check.decipher(KNOWN_ENCODED), "FEF341F85D87439E7D91A2D465B9871EF66B5E98");
    EXPECT_TRUE(check.matches(KNOWN_ENCODED, "s3cret"));
    EXPECT_FALSE(check.matches(KNOWN_ENCODED, "S3cret"));
    EXPECT_FALSE(agent::PasswordCheck("another phrase").matches(KNOWN_ENCODED, "s3cret"));
}

TEST(AgentChecksTest, DamagedPasswordsAreRefused) {
    agent::PasswordCheck check(TEST_PASS_PHRASE);
    for (const std::string& damaged : {std::string(), std::string("not base64!"),
                                       KNOWN_ENCODED.substr(0, 60), std::string(KNOWN_ENCODED).replace(10, 1, "A")}) {
        EXPECT_FALSE(check.matches(damaged, "s3cret")) << damaged;
    }
}

}  // namespace
