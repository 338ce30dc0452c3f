// The string cipher's default pass phrase is the machine's "CipherPassPhrase" setting, read once per
// process: each machine's cipher is asked for in a child process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Core/platform/PlatformProbe.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Text.h"
#include "utility/StringCipher.h"

namespace {

using platformtest::runProbe;
using registrytest::sz;
using testsupport::TestMachine;

const std::wstring PARAMETERS = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
const std::wstring PASS_PHRASE_VALUE = L"CipherPassPhrase";

// The upper-case SHA-1 of "abc" as the command channel sends a password, and its cipher text under
// the built-in pass phrase (made with OpenSSL's command-line tool; see StringCipherTest.cpp).
const std::wstring PASSWORD_HASH = L"A9993E364706816ABA3E25717850C26C9CD0D89D";
const std::string PASSWORD_HASH_UNDER_BUILT_IN = "PmZhsYFBTdbxreoAKRaYBOHUObVMpEyos7yn8h+Y9PnrHxh59KHci7p337zngSmk";

std::string withoutLineBreaks(const std::wstring& text) {
    std::string joined;
    for (char c : os::wideToUtf8(text))
        if (c != '\n') joined.push_back(c);
    return joined;
}

// arguments: the text to encipher with the default pass phrase.
KWZ_CHILD_MAIN(DefaultCipher) {
    testsupport::ChildReport report;
    report["cipher"] = withoutLineBreaks(vq::StringCipher().encrypt(os::utf8ToWide(arguments.at(1))));
    return testsupport::writeChildReport(arguments.at(0), report) ? 0 : 1;
}

std::string defaultCipherOf(TestMachine& machine, const std::wstring& text) {
    return runProbe(machine, "DefaultCipher", {os::wideToUtf8(text)})["cipher"];
}

TEST(CipherPassPhraseSetting, TheMachinesPassPhraseReplacesTheBuiltInOne) {
    TestMachine machine;
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, PARAMETERS, PASS_PHRASE_VALUE, os::REG_SZ,
                                  sz(L"Our own phrase #7")),
              0);
    // Taken reversed, as the built-in phrase is.
    const std::string expected = withoutLineBreaks(vq::StringCipher(L"Our own phrase #7", true).encrypt(PASSWORD_HASH));
    EXPECT_EQ(defaultCipherOf(machine, PASSWORD_HASH), expected);
    EXPECT_NE(expected, PASSWORD_HASH_UNDER_BUILT_IN);
    // An ordinary user's programs read it as well.
    EXPECT_EQ(runProbe(machine, "DefaultCipher", {os::wideToUtf8(PASSWORD_HASH)}, testsupport::NOBODY_UID)["cipher"],
              expected);
}

TEST(CipherPassPhraseSetting, AMissingOrMalformedValueLeavesTheBuiltInPhrase) {
    TestMachine machine;
    EXPECT_EQ(defaultCipherOf(machine, PASSWORD_HASH), PASSWORD_HASH_UNDER_BUILT_IN) << "no value";

    struct Malformed {
        const char* what;
        os::DWORD type;
        std::string data;
    };
    const Malformed cases[] = {
        {"empty", os::REG_SZ, sz(L"")},
        {"a control character", os::REG_SZ, sz(L"tab\there")},
        {"a character beyond ASCII", os::REG_SZ, sz(L"Schl\u00fcssel")},
        {"another type", os::REG_EXPAND_SZ, sz(L"Our own phrase #7")},
    };
    for (const Malformed& malformed : cases) {
        ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, PARAMETERS, PASS_PHRASE_VALUE, malformed.type,
                                      malformed.data),
                  0);
        EXPECT_EQ(defaultCipherOf(machine, PASSWORD_HASH), PASSWORD_HASH_UNDER_BUILT_IN) << malformed.what;
    }
}

}  // namespace
