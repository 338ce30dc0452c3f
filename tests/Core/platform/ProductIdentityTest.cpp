// The product identity read from the agent service's Parameters key that the setup (here the test
// program, another process) wrote; the identity-derived product key; the registry reads and view
// choice of the core library; the reader of the agent's machine-wide settings; the version text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PlatformProbe.h"
#include "oslayer/RegistryTestSupport.h"
#include "platform/AgentParameters.h"
#include "platform/ProductIdentity.h"
#include "platform/ProductVersion.h"
#include "platform/RegistryAccess.h"

namespace {

using platformtest::runProbe;
using platformtest::utf8;
using registrytest::sz;
using testsupport::TestMachine;

// The Parameters key of the default service KWZTPNAgent, where setIdentityValue writes unless
// given another key.
const std::wstring DEFAULT_PARAMETERS = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";

// arguments: the service name to set ("null" for none), then "path first" to ask for the product
// key before the identity is loaded.
KWZ_CHILD_MAIN(Identity) {
    testsupport::ChildReport report;
    // Asked for before setServiceName, so the early-key test sees which product key is in force
    // before any identity is read.
    if (arguments.size() > 2 && arguments[2] == "path first") report["early key"] = utf8(vq::getProductRegistryPath());
    // "null" passes a null pointer, and any other text, even an empty one, is passed as wide text.
    // The name returned is the service name in effect.
    const std::wstring service = arguments.at(1) == "null" ? vq::setServiceName(nullptr)
                                                           : vq::setServiceName(os::utf8ToWide(arguments[1]).c_str());
    report["service"] = utf8(service);
    // Read after the service is set. In the early-key case only the key keeps its defaults; the
    // prefix still comes from the Parameters.
    report["prefix"] = utf8(vq::getNamePrefix());
    report["key"] = utf8(vq::getProductRegistryPath());
    return testsupport::writeChildReport(arguments.at(0), report) ? 0 : 1;
}

// Writes into HKLM from the test process, as the setup would, before a probe runs. By default it
// writes REG_SZ into the default service's Parameters. A failed write stops the test.
void setIdentityValue(const std::wstring& name, const std::string& data, os::DWORD type = os::REG_SZ,
                      const std::wstring& key = DEFAULT_PARAMETERS) {
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, key, name, type, data), 0) << utf8(name);
}

TEST(ProductIdentity, WithoutParametersTheDefaultsHold) {
    TestMachine machine;
    for (const char* service : {"null", ""}) {
        testsupport::ChildReport identity = runProbe(machine, "Identity", {service});
        EXPECT_EQ(identity["service"], "KWZTPNAgent");
        EXPECT_EQ(identity["prefix"], "KWZ");
        EXPECT_EQ(identity["key"], "SOFTWARE\\KWZ\\KWZ TPN\\TPN");
    }
}

TEST(ProductIdentity, IsReadFromTheParametersTheSetupWrote) {
    TestMachine machine(TestMachine::windows7x64());
    setIdentityValue(L"ApplicationName", sz(L"Guard"));
    setIdentityValue(L"CompanyName", sz(L"Acme"));
    setIdentityValue(L"ProductName", sz(L"Acme Guard"));
    setIdentityValue(L"NamePrefix", sz(L"ACM"));
    testsupport::ChildReport identity = runProbe(machine, "Identity", {"null"});
    EXPECT_EQ(identity["service"], "KWZTPNAgent");
    EXPECT_EQ(identity["prefix"], "ACM");
    // The key is SOFTWARE, then CompanyName, ProductName and ApplicationName, joined by
    // backslashes.
    EXPECT_EQ(identity["key"], "SOFTWARE\\Acme\\Acme Guard\\Guard");
    // An ordinary user reads it as well.
    identity = runProbe(machine, "Identity", {"null"}, testsupport::NOBODY_UID);
    EXPECT_EQ(identity["key"], "SOFTWARE\\Acme\\Acme Guard\\Guard");
}

TEST(ProductIdentity, ValuesMissingOrTooLongKeepTheirDefaults) {
    TestMachine machine;
    const std::wstring other = L"SYSTEM\\CurrentControlSet\\Services\\OtherAgent\\Parameters";
    // Only OtherAgent's key gets values, so this run shows that the Parameters key follows the
    // service name. NamePrefix fits and is read.
    setIdentityValue(L"NamePrefix", sz(L"OTH"), os::REG_SZ, other);
    // 1024 characters and the terminator: 2050 bytes, more than is read.
    setIdentityValue(L"ApplicationName", sz(std::wstring(1024, L'a')), os::REG_SZ, other);
    testsupport::ChildReport identity = runProbe(machine, "Identity", {"OtherAgent"});
    EXPECT_EQ(identity["service"], "OtherAgent");
    EXPECT_EQ(identity["prefix"], "OTH");
    // The overlong ApplicationName keeps TPN, and the unset company and product keep KWZ and KWZ
    // TPN.
    EXPECT_EQ(identity["key"], "SOFTWARE\\KWZ\\KWZ TPN\\TPN");
    // 1023 characters and the terminator fill the 2048 bytes exactly; the key part is too long for
    // the shell's path limit and is left out.
    setIdentityValue(L"ApplicationName", sz(std::wstring(1023, L'a')), os::REG_SZ, other);
    setIdentityValue(L"ProductName", sz(L"Product"), os::REG_SZ, other);
    identity = runProbe(machine, "Identity", {"OtherAgent"});
    // Company stays KWZ because OtherAgent's key has no CompanyName. The dropped application part
    // is not replaced by TPN, so the key has three parts.
    EXPECT_EQ(identity["key"], "SOFTWARE\\KWZ\\Product");
}

TEST(ProductIdentity, TextsEndWithTheBytesReadAndTheirTypeIsNotExamined) {
    TestMachine machine;
    setIdentityValue(L"ApplicationName", sz(L"A much longer application name"));
    setIdentityValue(L"CompanyName", sz(L"Acme", false));
    // REG_BINARY data with a NUL after Guard. The text stops at that NUL, so "tail" is dropped,
    // and the binary type is still accepted.
    setIdentityValue(L"ProductName", os::toUtf16le(L"Guard") + std::string(2, '\0') + os::toUtf16le(L"tail"),
                     os::REG_BINARY);
    testsupport::ChildReport identity = runProbe(machine, "Identity", {"null"});
    EXPECT_EQ(identity["key"], "SOFTWARE\\Acme\\Guard\\A much longer application name");
}

TEST(ProductIdentity, AKeyAskedForBeforeTheIdentityKeepsTheDefaults) {
    TestMachine machine;
    setIdentityValue(L"CompanyName", sz(L"Acme"));
    setIdentityValue(L"NamePrefix", sz(L"ACM"));
    // With the key asked for first, it stays at the defaults even after CompanyName Acme is
    // loaded. The prefix ACM is still read.
    testsupport::ChildReport identity = runProbe(machine, "Identity", {"null", "path first"});
    EXPECT_EQ(identity["early key"], "SOFTWARE\\KWZ\\KWZ TPN\\TPN");
    EXPECT_EQ(identity["key"], "SOFTWARE\\KWZ\\KWZ TPN\\TPN");
    EXPECT_EQ(identity["prefix"], "ACM");
}

TEST(ProductIdentity, AKeyPartBeyondThePathLimitIsLeftOutAndTheOthersKept) {
    TestMachine machine;
    // 300 characters exceed the path limit. The company part is left out entirely rather than
    // falling back to KWZ, while product and application keep their defaults.
    setIdentityValue(L"CompanyName", sz(std::wstring(300, L'c')));
    testsupport::ChildReport identity = runProbe(machine, "Identity", {"null"});
    EXPECT_EQ(identity["key"], "SOFTWARE\\KWZ TPN\\TPN");
}

// Reads "View" under SOFTWARE\KWZ\Probe and under its 32-bit view's name, through openRegistryKey;
// reports the literal product key of the view too.
KWZ_CHILD_MAIN(ViewChoice) {
    testsupport::ChildReport report;
    // The second path names the 32-bit view explicitly, in lower case. Both paths are opened with
    // no options and KEY_READ, so only the path picks the view.
    for (const wchar_t* path : {L"SOFTWARE\\KWZ\\Probe", L"software\\wow6432node\\KWZ\\Probe"}) {
        os::UniqueRegistryKey key;
        os::LONG status = vq::openRegistryKey(os::HKEY_LOCAL_MACHINE, path, 0, os::KEY_READ, key.out());
        // A failed open is reported by its status, such as "error 2" on the 32-bit machine.
        std::string value = "error " + std::to_string(status);
        if (status == 0) {
            auto [queried, data] = registrytest::query(key.get(), L"View");
            // The data is UTF-16LE with a two-byte terminator, which is cut off before converting.
            // A missing value is reported as "no value".
            value = queried == 0 ? utf8(os::fromUtf16le(data.data.data(), data.data.size() - 2)) : "no value";
        }
        report[utf8(path)] = value;
    }
    // On the 64-bit machine this comes back in upper case with WOW6432NODE inserted; on the 32-bit
    // machine it is the plain product key.
    report["product key"] = utf8(vq::getProductKeyPathForView());
    return testsupport::writeChildReport(arguments.at(0), report) ? 0 : 1;
}

TEST(ProductIdentity, OnA64BitMachineTheKeysPathChoosesTheRegistryView) {
    TestMachine machine(TestMachine::windows7x64());
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\Probe", L"View", os::REG_SZ, sz(L"64"),
                                  os::KEY_WOW64_64KEY),
              0);
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\Probe", L"View", os::REG_SZ, sz(L"32"),
                                  os::KEY_WOW64_32KEY),
              0);
    testsupport::ChildReport views = runProbe(machine, "ViewChoice");
    EXPECT_EQ(views["SOFTWARE\\KWZ\\Probe"], "64");
    EXPECT_EQ(views["software\\wow6432node\\KWZ\\Probe"], "32");
    EXPECT_EQ(views["product key"], "SOFTWARE\\WOW6432NODE\\KWZ\\KWZ TPN\\TPN");
}

TEST(ProductIdentity, OnA32BitMachineTheViewIsLeftAlone) {
    TestMachine machine;
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\Probe", L"View", os::REG_SZ, sz(L"only")),
              0);
    testsupport::ChildReport views = runProbe(machine, "ViewChoice");
    EXPECT_EQ(views["SOFTWARE\\KWZ\\Probe"], "only");
    EXPECT_EQ(views["software\\wow6432node\\KWZ\\Probe"], "error 2");
    EXPECT_EQ(views["product key"], "SOFTWARE\\KWZ\\KWZ TPN\\TPN");
}

TEST(ProductVersion, TheTrayAndTheLogLinesGetTheSameText) {
    EXPECT_EQ(vq::getProductVersionText(), L"9.0.0.979");
    EXPECT_EQ(vq::getProductVersion(), L"9.0.0.979");
}

class RegistryValueQuery : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh machine and this key. The values cover unterminated, terminated
        // and empty strings, multi-strings ending in one or two NUL characters, and a DWORD.
        ASSERT_EQ(registrytest::create(os::HKEY_LOCAL_MACHINE, L"SOFTWARE\\KWZ\\Query", key_), 0);
        const std::pair<const wchar_t*, std::pair<os::DWORD, std::string>> values[] = {
            {L"unterminated", {os::REG_SZ, sz(L"abc", false)}},
            {L"terminated", {os::REG_SZ, sz(L"abc")}},
            {L"empty", {os::REG_SZ, std::string()}},
            {L"multi one NUL", {os::REG_MULTI_SZ, sz(L"a")}},
            {L"multi two NULs", {os::REG_MULTI_SZ, sz(L"a") + std::string(2, '\0')}},
            {L"dword", {os::REG_DWORD, std::string("\x01\x02\x03\x04", 4)}},
        };
        for (const auto& [name, value] : values) ASSERT_EQ(registrytest::set(key_.get(), name, value.first, value.second), 0);
    }

    struct Result {
        os::LONG status;
        os::DWORD size;
        std::string data;  // the buffer's first `size` bytes, or all of it when shorter
    };

    // Queries into a buffer of `room` bytes (none for -1: a size query).
    Result query(const wchar_t* name, int room) {
        // Filled with 0xEE so that bytes the query leaves alone differ from the zeros it may
        // write.
        std::vector<os::BYTE> buffer(room < 0 ? 0 : static_cast<std::size_t>(room), 0xEE);
        // A negative room passes a null data pointer with size 0, asking only for the size.
        os::DWORD size = room < 0 ? 0 : static_cast<os::DWORD>(room);
        os::DWORD type = 0;
        os::LONG status = vq::queryRegistryValue(key_.get(), name, nullptr, &type, room < 0 ? nullptr : buffer.data(), &size);
        // After a too-small buffer, the size holds the bytes needed, which can exceed the buffer,
        // so the copy is clamped. For example, room 6 with size 8 keeps 6 bytes.
        std::string data(buffer.begin(), buffer.begin() + std::min<std::size_t>(size, buffer.size()));
        return {status, size, data};
    }

    TestMachine machine_;
    os::UniqueRegistryKey key_;
};

// An unterminated 6-byte REG_SZ reports 8 bytes and gets its terminator when there is room. A
// terminated 8-byte one reports 10 on a size query yet fits in 8. An empty value returns 2 zero
// bytes. A multi-string is padded to end in two NUL characters. A too-small buffer returns 234 and
// comes back zeroed, except for the unterminated text in 6 bytes.
TEST_F(RegistryValueQuery, StringDataAlwaysComesWithItsTerminators) {
    struct Case {
        const wchar_t* name;
        int room;
        os::LONG status;
        os::DWORD size;
        std::string data;
    } cases[] = {
        {L"unterminated", -1, 0, 8, ""},
        {L"unterminated", 6, 234, 8, sz(L"abc", false)},
        {L"unterminated", 10, 0, 8, sz(L"abc")},
        {L"terminated", 8, 0, 8, sz(L"abc")},
        {L"terminated", -1, 0, 10, ""},
        {L"terminated", 4, 234, 10, std::string(4, '\0')},
        {L"empty", 4, 0, 2, std::string(2, '\0')},
        {L"multi one NUL", 10, 0, 6, sz(L"a") + std::string(2, '\0')},
        {L"multi two NULs", 10, 0, 6, sz(L"a") + std::string(2, '\0')},
        {L"dword", -1, 0, 4, ""},
        {L"dword", 4, 0, 4, std::string("\x01\x02\x03\x04", 4)},
        {L"dword", 2, 234, 4, std::string(2, '\0')},  // the buffer is zeroed first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.name) + " into " + std::to_string(c.room));
        Result result = query(c.name, c.room);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.size, c.size);
        EXPECT_EQ(result.data, c.data);
    }
}

TEST(AgentParameters, ATextSettingIsReadFromTheAgentServicesParameters) {
    TestMachine machine;
    setIdentityValue(L"Secret", sz(L"value"));
    setIdentityValue(L"Unterminated", sz(L"abc", false));
    setIdentityValue(L"Number", std::string(4, '\1'), os::REG_DWORD);
    setIdentityValue(L"Empty", std::string());
    EXPECT_EQ(vq::agentParametersKeyPath(), DEFAULT_PARAMETERS);
    EXPECT_EQ(vq::readAgentParameterText(L"Secret"), std::optional<std::wstring>(L"value"));
    // A text without a terminator is read whole, and an empty text is a value, not nullopt. A
    // DWORD, like a missing value, gives nullopt.
    EXPECT_EQ(vq::readAgentParameterText(L"Unterminated"), std::optional<std::wstring>(L"abc"));
    EXPECT_EQ(vq::readAgentParameterText(L"Empty"), std::optional<std::wstring>(L""));
    EXPECT_EQ(vq::readAgentParameterText(L"Number"), std::nullopt);
    EXPECT_EQ(vq::readAgentParameterText(L"Missing"), std::nullopt);
}

}  // namespace
