/*
 * Checks how UiSettings reads its user show flags from the current user's hive and its machine
 * options from the machine hive, both under the default identity's Ui key, and how it saves the
 * user flags back. Every test gets a fresh TestMachine, writes values through the fixture's
 * helpers and loads them into settings or into a fresh object. A value that fails its checks keeps
 * whatever the object held and makes the load return false, yet the other values are still read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "UI/UiSettings.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Registry.h"
#include "os/Text.h"
#include "support/TestMachine.h"

namespace {

// The product key of the default identity: the machines here hold no identity of the setup.
const std::wstring PRODUCT_KEY = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";
// The same subkey in both hives: machine options go under the machine hive, user flags under the
// current user's.
const std::wstring SETTINGS_KEY = PRODUCT_KEY + L"\\Ui";

class UiSettingsTest : public ::testing::Test {
protected:
    // Writes a value under the settings key of the hive, creating the key.
    void write(os::HKEY hive, const wchar_t* name, os::DWORD type, const std::string& data) {
        // The ASSERT returns only from this helper, failing the test when the write status is
        // nonzero.
        ASSERT_EQ(registrytest::write(hive, SETTINGS_KEY, name, type, data), 0);
    }
    void writeDword(os::HKEY hive, const wchar_t* name, std::uint32_t value) {
        // Four raw bytes in host byte order; the eight-byte case below is refused.
        write(hive, name, os::REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof(value)));
    }
    void writeMachineOptions() {
        writeDword(os::HKEY_LOCAL_MACHINE, L"AutoRemoveMalware", 1);
        writeDword(os::HKEY_LOCAL_MACHINE, L"ShowSaveYourDocuments", 1);
        writeDword(os::HKEY_LOCAL_MACHINE, L"AutoSubmissions", 0);
        writeDword(os::HKEY_LOCAL_MACHINE, L"AutoUpdateInternalConfig", 0);
        writeDword(os::HKEY_LOCAL_MACHINE, L"MinimizeActivityIndicators", 1);
        // Six characters, so the data ends with its terminator.
        write(os::HKEY_LOCAL_MACHINE, L"LanguageLocale", os::REG_SZ, os::toUtf16le(std::wstring(L"DE_DE", 6)));
    }

    // Declared first, so it is built before settings and destroyed after it.
    testsupport::TestMachine machine;
    vq::UiSettings settings;
};

TEST_F(UiSettingsTest, FirstRunWithoutAUserKeyKeepsTheShowFlagsAndReadsTheMachineOptions) {
    writeMachineOptions();
    // Returns false because no user key exists; the two show flags keep their starting 1 while
    // every machine option is still read.
    EXPECT_FALSE(settings.load());
    EXPECT_EQ(settings.ShowMalwareRemovalInProgress, 1u);
    EXPECT_EQ(settings.ShowMalwareRemoved, 1u);
    EXPECT_EQ(settings.AutoRemoveMalware, 1u);
    EXPECT_EQ(settings.ShowSaveYourDocuments, 1u);
    EXPECT_EQ(settings.AutoSubmissions, 0u);
    EXPECT_EQ(settings.AutoUpdateInternalConfig, 0u);
    EXPECT_EQ(settings.MinimizeActivityIndicators, 1u);
    EXPECT_EQ(settings.LanguageLocale, L"DE_DE");
    // Every machine option passes its checks, so a second read returns true.
    EXPECT_TRUE(settings.loadMachineOptions());
}

TEST_F(UiSettingsTest, AFlagThatIsNotADwordOfZeroOrOneKeepsItsValueAndTheRestIsStillRead) {
    writeMachineOptions();
    struct Case {
        const char* what;
        os::DWORD type;
        std::string data;
    } cases[] = {
        {"2", os::REG_DWORD, std::string("\x02\0\0\0", 4)},
        {"binary 1", os::REG_BINARY, std::string("\x01\0\0\0", 4)},
        {"text 1", os::REG_SZ, os::toUtf16le(std::wstring(L"1", 2))},
        {"eight bytes", os::REG_DWORD, std::string("\x01\0\0\0\0\0\0\0", 8)},
    };
    // Each case overwrites the good value, and a fresh object keeps AutoRemoveMalware at its
    // starting 0, since the rejected value is not taken.
    for (const Case& c : cases) {
        vq::UiSettings fresh;
        write(os::HKEY_LOCAL_MACHINE, L"AutoRemoveMalware", c.type, c.data);
        // Only a DWORD of exactly four bytes holding 0 or 1 is taken; another type, size or number
        // makes the read return false.
        EXPECT_FALSE(fresh.loadMachineOptions()) << c.what;
        EXPECT_EQ(fresh.AutoRemoveMalware, 0u) << c.what;
        EXPECT_EQ(fresh.ShowSaveYourDocuments, 1u) << c.what;
        EXPECT_EQ(fresh.MinimizeActivityIndicators, 1u) << c.what;
        EXPECT_EQ(fresh.LanguageLocale, L"DE_DE") << c.what;
    }
}

TEST_F(UiSettingsTest, TheLanguageIsATextOfMoreThanFourCharacters) {
    writeMachineOptions();
    struct Case {
        const char* what;
        os::DWORD type;
        std::string data;
        bool accepted;
        std::wstring expected;
    } cases[] = {
        {"five letters", os::REG_SZ, os::toUtf16le(std::wstring(L"FR_FR", 6)), true, L"FR_FR"},
        {"two letters", os::REG_SZ, os::toUtf16le(std::wstring(L"FR", 3)), false, L"EN_US"},
        {"four letters", os::REG_SZ, os::toUtf16le(std::wstring(L"FRFR", 5)), true, L"FRFR"},
        {"longer, read again", os::REG_SZ, os::toUtf16le(std::wstring(L"QUZ_BOLIVIA", 12)), true, L"QUZ_BOLIVIA"},
        {"unexpanded", os::REG_EXPAND_SZ, os::toUtf16le(std::wstring(L"%X%_Y", 6)), true, L"%X%_Y"},
        {"no terminator, as the watcher stores it", os::REG_SZ, os::toUtf16le(L"FR_FR"), true, L"FR_FR"},
        {"no terminator, longer than the first read", os::REG_SZ, os::toUtf16le(L"QUZ_BOLIVIA"), true, L"QUZ_BOLIVIA"},
        {"two letters without a terminator", os::REG_SZ, os::toUtf16le(L"FR"), false, L"EN_US"},
        {"unexpanded without a terminator", os::REG_EXPAND_SZ, os::toUtf16le(L"%X%_Y"), false, L"EN_US"},
        {"odd byte count", os::REG_SZ, os::toUtf16le(std::wstring(L"FR_FR", 6)) + "x", false, L"EN_US"},
        {"a number", os::REG_DWORD, std::string("\x01\0\0\0", 4), false, L"EN_US"},
    };
    // A language passes with more than four UTF-16 units counting any terminator: FRFR with its
    // terminator is five and passes, FR with its terminator is three and fails. REG_EXPAND_SZ
    // passes only with its terminator and is kept unexpanded, while an odd byte count or a number
    // fails.
    for (const Case& c : cases) {
        vq::UiSettings fresh;
        write(os::HKEY_LOCAL_MACHINE, L"LanguageLocale", c.type, c.data);
        EXPECT_EQ(fresh.loadMachineOptions(), c.accepted) << c.what;
        // A refused language leaves the fresh object's EN_US.
        EXPECT_EQ(fresh.LanguageLocale, c.expected) << c.what;
    }
}

TEST_F(UiSettingsTest, SavedUserFlagsAreCreatedAsDwordsAndReadBack) {
    settings.ShowMalwareRemovalInProgress = 0;
    settings.ShowMalwareRemoved = 0;
    // 0 is the status of a save that worked.
    EXPECT_EQ(settings.saveUserFlags(), 0u);
    const auto [status, saved] =
        registrytest::read(os::HKEY_CURRENT_USER, SETTINGS_KEY + L"\\", L"ShowMalwareRemoved");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(saved.type, os::REG_DWORD);
    // Four zero bytes: the flag was created as a DWORD holding 0.
    EXPECT_EQ(saved.data, std::string(sizeof(std::uint32_t), '\0'));
    vq::UiSettings reread;
    // A new object reads the saved flags back from the current user's hive.
    EXPECT_TRUE(reread.loadUserFlags());
    EXPECT_EQ(reread.ShowMalwareRemovalInProgress, 0u);
    EXPECT_EQ(reread.ShowMalwareRemoved, 0u);
}

TEST_F(UiSettingsTest, AValueRemovedBetweenTwoLoadsKeepsTheFirstLoadsValue) {
    writeMachineOptions();
    EXPECT_TRUE(settings.loadMachineOptions());
    os::UniqueRegistryKey key;
    ASSERT_EQ(registrytest::open(os::HKEY_LOCAL_MACHINE, SETTINGS_KEY, key, os::KEY_ALL_ACCESS), 0);
    // Removing the two values makes the next read fail for them.
    ASSERT_EQ(os::RegDeleteValueW(key.get(), L"AutoRemoveMalware"), 0);
    ASSERT_EQ(os::RegDeleteValueW(key.get(), L"LanguageLocale"), 0);
    // The removed values keep what the first load read, and a copy carries them.
    EXPECT_FALSE(settings.loadMachineOptions());
    EXPECT_EQ(settings.AutoRemoveMalware, 1u);
    EXPECT_EQ(settings.LanguageLocale, L"DE_DE");
    vq::UiSettings copy = settings;
    EXPECT_EQ(copy.AutoRemoveMalware, 1u);
    EXPECT_EQ(copy.LanguageLocale, L"DE_DE");
}

}  // namespace
