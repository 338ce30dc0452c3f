// The readers of the product key find it themselves, from the identity the product's setup stored
// for the agent service. The identity is read once per program, so the readers run as a program
// of the machine and report what they read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "UI/ProductParameters.h"
#include "UI/UiSettings.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"
#include "support/ChildReport.h"
#include "support/TestMachine.h"

namespace {

using registrytest::sz;

// The key the readers must use once the identity written below under the agent service's
// Parameters names its company, product and application; it joins the three names in that order
// under SOFTWARE.
const std::wstring IDENTITY_KEY = L"SOFTWARE\\Acme\\Acme Guard\\Guard";
// The default identity's key; the test fills it with other values so that reading from it would
// show in the report.
const std::wstring DEFAULT_KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";
const std::wstring OVERRIDE_NAME = L"SupportUrlOverride";

// Runs in its own process, since the identity is read once per program: it loads the settings,
// reads the override into a sentinel, saves the user flags with one cleared and reports all four
// results to the file named by its first argument, exiting 0 only when the report was written.
KWZ_CHILD_MAIN(ReadersOfTheProductKey) {
    vq::setServiceName(nullptr);
    vq::UiSettings settings;
    settings.load();
    std::wstring overridden = L"none";
    vq::ProductParameters().readRegistryOverride(overridden, OVERRIDE_NAME);
    // Cleared so that the save writes a 0 that the parent can then find in the current user's
    // hive.
    settings.ShowMalwareRemoved = 0;
    const os::DWORD saved = settings.saveUserFlags();
    return testsupport::writeChildReport(arguments.at(0),
                                         {{"language", os::wideToUtf8(settings.LanguageLocale)},
                                          {"auto submissions", std::to_string(settings.AutoSubmissions)},
                                          {"override", os::wideToUtf8(overridden)},
                                          {"saved", std::to_string(saved)}})
               ? 0
               : 1;
}

// An ASSERT in a helper returns only from the helper, so the test goes on after a failed write;
// the message names the key and value.
void write(os::HKEY hive, const std::wstring& key, const std::wstring& name, os::DWORD type, const std::string& data) {
    ASSERT_EQ(registrytest::write(hive, key, name, type, data), 0) << os::wideToUtf8(key + L"\\" + name);
}

// The raw bytes of a value in host byte order, which is the data a REG_DWORD holds; 0 gives four
// zero bytes.
std::string dword(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

TEST(ProductKeyReaders, SettingsAndOverridesLieUnderTheKeyOfTheInstalledIdentity) {
    testsupport::TestMachine machine;
    const std::wstring parameters = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";
    write(os::HKEY_LOCAL_MACHINE, parameters, L"CompanyName", os::REG_SZ, sz(L"Acme"));
    write(os::HKEY_LOCAL_MACHINE, parameters, L"ProductName", os::REG_SZ, sz(L"Acme Guard"));
    write(os::HKEY_LOCAL_MACHINE, parameters, L"ApplicationName", os::REG_SZ, sz(L"Guard"));
    write(os::HKEY_LOCAL_MACHINE, IDENTITY_KEY + L"\\Ui", L"LanguageLocale", os::REG_SZ, sz(L"DE_DE"));
    write(os::HKEY_LOCAL_MACHINE, IDENTITY_KEY + L"\\Ui", L"AutoSubmissions", os::REG_DWORD, dword(0));
    write(os::HKEY_LOCAL_MACHINE, IDENTITY_KEY, OVERRIDE_NAME, os::REG_SZ, sz(L"https://acme.example"));
    // What the default identity's key holds must not be read.
    write(os::HKEY_LOCAL_MACHINE, DEFAULT_KEY + L"\\Ui", L"LanguageLocale", os::REG_SZ, sz(L"FR_FR"));
    write(os::HKEY_LOCAL_MACHINE, DEFAULT_KEY, OVERRIDE_NAME, os::REG_SZ, sz(L"https://kwz.example"));

    const std::string reportPath = machine.hostPath("readers-report.txt");
    ASSERT_TRUE(testsupport::prepareChildReport(reportPath));
    // Exit 0 means the child wrote its report; its values are checked next.
    ASSERT_EQ(machine.runChild("ReadersOfTheProductKey", {reportPath}), 0);
    testsupport::ChildReport report = testsupport::readChildReport(reportPath);
    EXPECT_EQ(report["language"], "DE_DE");
    EXPECT_EQ(report["auto submissions"], "0");
    EXPECT_EQ(report["override"], "https://acme.example");
    EXPECT_EQ(report["saved"], "0");

    const auto [status, saved] =
        registrytest::read(os::HKEY_CURRENT_USER, IDENTITY_KEY + L"\\Ui\\", L"ShowMalwareRemoved");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(saved.type, os::REG_DWORD);
    EXPECT_EQ(saved.data, dword(0));
    // The flag must not also be saved under the default identity's key: reading it there must
    // fail.
    EXPECT_NE(registrytest::read(os::HKEY_CURRENT_USER, DEFAULT_KEY + L"\\Ui\\", L"ShowMalwareRemoved").first, 0);
}

}  // namespace
