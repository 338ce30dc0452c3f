// The shutdown authorisation the tray reads from the agent service's protected key: the digest the
// setup stored beside the agent's password, refused when missing or malformed and, for an ordinary
// user, unreadable; never written to the tray log.
#include "app/ShutdownDigest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <cwctype>
#include <string>

#include "foundation/TrayLog.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/AgentParameters.h"
#include "support/InstalledAgent.h"
#include "support/ShutdownDigestSetting.h"
#include "support/TestMachine.h"
#include "utility/Sha1.h"

namespace {

using testsupport::TestMachine;

// The log folder inside the test machine's drive. The fixture creates it before each test so the
// tray log has somewhere to be written.
const std::string LOG_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log";

class ShutdownDigestTest : public ::testing::Test {
protected:
    // The user name Eve makes the tray log land in UI_Eve.log, the file trayLog reads.
    ShutdownDigestTest() {
        machine.createFolder(LOG_FOLDER);
        tray::setTrayLogUserName(L"Eve");
    }
    // Resets the log user name so that later tests in the same process do not write into Eve's
    // log.
    ~ShutdownDigestTest() override { tray::setTrayLogUserName(L""); }

    // Reads the whole log as bytes. A log that was never written gives an empty string, which the
    // first test relies on.
    std::string trayLog() const {
        std::ifstream file(machine.hostPath(LOG_FOLDER + "/UI_Eve.log"), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    TestMachine machine;
};

TEST_F(ShutdownDigestTest, IsTheDigestOfThePasswordTheSetupGaveTheAgent) {
    testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent",
                                      {{{"op", "set-shutdown-password"}, {"password", "letmein"}}});
    std::wstring digest;
    ASSERT_TRUE(tray::readShutdownDigest(digest));
    // The stored value is the SHA-1 hex of the password: 20 bytes give 40 hex digits.
    EXPECT_EQ(digest, vq::sha1Hex(L"letmein"));
    EXPECT_EQ(digest.size(), 40u);
    EXPECT_EQ(trayLog(), "") << "nothing said about it when it is fine";
}

TEST_F(ShutdownDigestTest, AMissingOrMalformedDigestIsRefusedWithALineThatNeverShowsIt) {
    // Starts as "unchanged" so that each refused read can be shown to leave the output untouched.
    std::wstring digest = L"unchanged";
    // Nothing is stored yet, so opening the key fails, and the log line carries the open's status.
    EXPECT_FALSE(tray::readShutdownDigest(digest));
    EXPECT_NE(trayLog().find("its key cannot be opened (error 2)"), std::string::npos) << trayLog();

    const std::wstring good = vq::sha1Hex(L"letmein");
    std::wstring upper = good;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    // There are five malformed values: the right digits in upper case, 39 digits, 41 digits, the
    // plain password, and an empty value. Each is stored in turn and refused.
    for (const std::wstring& malformed : {upper, good.substr(1), good + L"0", std::wstring(L"letmein"), std::wstring()}) {
        testsupport::storeShutdownDigestValue(malformed);
        EXPECT_FALSE(tray::readShutdownDigest(digest)) << os::wideToUtf8(malformed);
        EXPECT_EQ(digest, L"unchanged");
    }
    const std::string log = trayLog();
    EXPECT_NE(log.find("it is not 40 lower-case hexadecimal digits."), std::string::npos) << log;
    // Neither the password nor the 39-digit value may appear in the log, so a refused value is
    // never echoed.
    EXPECT_EQ(log.find("letmein"), std::string::npos);
    EXPECT_EQ(log.find(os::wideToUtf8(good.substr(1))), std::string::npos) << "the value is never logged";
}

// Exits with 1 when the digest could be read, else with the status of opening its key.
KWZ_CHILD_MAIN(ReadShutdownDigest) {
    std::wstring digest;
    // Success is reported as 1. It cannot clash with the open status returned below, because that
    // path is only reached when the read failed.
    if (tray::readShutdownDigest(digest)) return 1;
    os::UniqueRegistryKey key;
    const std::wstring path = vq::agentParametersKeyPath() + L"\\Protected";
    // Reopens the same Protected subkey for querying. This lets the parent see access denied
    // rather than just a failed read.
    return static_cast<int>(os::RegOpenKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, os::KEY_QUERY_VALUE, key.out()));
}

TEST(ShutdownDigestAccess, AnOrdinaryUserCannotReadItAndAnAdministratorCan) {
    // The children run under the nobody account, which only root can switch to.
    if (os::GetCurrentUserId() != 0) GTEST_SKIP() << "runs children under other accounts: needs root";
    for (const bool administrator : {false, true}) {
        testsupport::MachineKind kind;
        // In the administrator case, nobody's uid is made an administrator of the test machine.
        if (administrator) kind.administrators = {std::to_string(testsupport::NOBODY_UID)};
        TestMachine machine(kind);
        testsupport::storeShutdownDigest("letmein");
        // An administrator child exits with 1, having read the digest. An ordinary user exits with
        // ERROR_ACCESS_DENIED from the key open.
        EXPECT_EQ(machine.runChild("ReadShutdownDigest", {}, testsupport::NOBODY_UID),
                  administrator ? 1 : static_cast<int>(os::ERROR_ACCESS_DENIED))
            << administrator;
    }
}

}  // namespace
