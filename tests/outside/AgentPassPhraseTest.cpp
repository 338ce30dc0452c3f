// The agent stand-in deciphers shutdown passwords with the machine's "CipherPassPhrase" setting, as
// the programs encipher them, and with the built-in phrase when that setting is missing or
// malformed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Kernel/ExternCmdChannel.h"
#include "Kernel/UICommands.h"
#include "oslayer/RegistryTestSupport.h"
#include "support/AgentProcess.h"
#include "support/TestMachine.h"
#include "utility/StringCipher.h"

namespace {

using nlohmann::json;
using registrytest::sz;

const std::wstring PARAMETERS = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
const std::wstring MACHINE_PHRASE = L"Agent phrase 12";

// The upper-case SHA-1 of "abc", as the channel sends the password "abc", and its cipher text under
// the built-in pass phrase (made with OpenSSL's command-line tool; see StringCipherTest.cpp).
const std::wstring PASSWORD_HASH = L"A9993E364706816ABA3E25717850C26C9CD0D89D";
const std::wstring PASSWORD_HASH_UNDER_BUILT_IN = L"PmZhsYFBTdbxreoAKRaYBOHUObVMpEyos7yn8h+Y9PnrHxh59KHci7p337zngSmk\n";

std::wstring passwordUnderMachinePhrase() { return vq::StringCipher(MACHINE_PHRASE, true).encrypt(PASSWORD_HASH); }

// Sends a shutdown command carrying `encodedPassword` and returns whether the agent took it.
std::optional<bool> passwordTaken(vq::ExternCmdChannel& channel, testsupport::AgentProcess& agent,
                                  const std::wstring& encodedPassword) {
    vq::ShutdownXCmdMsgStruct shutdown;
    shutdown.encodedPassword = encodedPassword;
    EXPECT_TRUE(channel.sendMessage(shutdown));
    std::optional<json> command = agent.nextEvent("command");
    if (!command) return std::nullopt;
    return (*command)["passwordOk"].get<bool>();
}

struct PhraseCase {
    const char* what;
    std::optional<std::string> value;  // REG_SZ data of the setting; none: no value
    std::wstring wrongPassword;
    std::wstring rightPassword;
};

TEST(AgentPassPhrase, DeciphersPasswordsWithTheMachinesPassPhrase) {
    const PhraseCase cases[] = {
        {"set", sz(MACHINE_PHRASE), PASSWORD_HASH_UNDER_BUILT_IN, passwordUnderMachinePhrase()},
        {"missing", std::nullopt, passwordUnderMachinePhrase(), PASSWORD_HASH_UNDER_BUILT_IN},
        {"malformed", sz(L"bad\nphrase"), passwordUnderMachinePhrase(), PASSWORD_HASH_UNDER_BUILT_IN},
    };
    for (const PhraseCase& phrase : cases) {
        SCOPED_TRACE(phrase.what);
        testsupport::TestMachine machine;
        if (phrase.value) {
            ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, PARAMETERS, L"CipherPassPhrase", os::REG_SZ,
                                          *phrase.value),
                      0);
        }
        testsupport::AgentProcess agent(AGENT_PROGRAM);
        agent.request({{"op", "set-shutdown-password"}, {"password", "abc"}});
        vq::ExternCmdChannel channel;
        ASSERT_TRUE(channel.initialize());

        EXPECT_EQ(passwordTaken(channel, agent, phrase.wrongPassword), false);
        EXPECT_EQ(passwordTaken(channel, agent, phrase.rightPassword), true);
        EXPECT_EQ(agent.waitForExit(), 0);
    }
}

}  // namespace
