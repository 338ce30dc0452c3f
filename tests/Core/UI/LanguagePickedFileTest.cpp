/*
 * Tests how LanguagePickedFile chooses the language folder that holds a file. It tries the
 * requested language first, then the fallbacks, matching names on disk whatever their case. Later
 * picks and label lookups follow the one folder scan made by pickLanguage. The fixture sets the
 * user and system locales through environment variables so the fallback order is known, and
 * removes them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "UI/LanguagePickedFile.h"
#include "os/Locale.h"
#include "support/TemporaryMachine.h"

namespace {

using vq::LanguagePickedFile;

const std::wstring BASE = L"C:\\PROGRAM FILES\\KWZ";  // upper case, as the platform computes it
const std::wstring FILE_NAME = L"PanelTexts.dll";

// A program folder whose names on disk are in another case than the paths built from them.
class LanguagePickedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fallbacks include these two locales, so their values decide which folder a fallback
        // lands on.
        setenv(os::USER_LOCALE_VARIABLE, "040C", 1);    // FR_FR
        setenv(os::SYSTEM_LOCALE_VARIABLE, "0410", 1);  // IT_IT
    }
    void TearDown() override {
        unsetenv(os::USER_LOCALE_VARIABLE);
        unsetenv(os::SYSTEM_LOCALE_VARIABLE);
    }
    // Names on disk are lower or mixed case, unlike BASE and FILE_NAME, so every pick also
    // exercises case-insensitive matching.
    void holdFileIn(const std::string& folder) {
        machine.createFile("drive_c/Program Files/Kwz/" + folder + (folder.empty() ? "" : "/") + "panelTexts.dll",
                           "x");
    }

    testsupport::TemporaryMachine machine;
};

// The cases show the order: the requested language, then English, then the user's locale, then the
// system's, then the base folder. A language folder without the file does not count, and "." asks
// for the base folder directly, so it returns 0 rather than FALLBACK_PICKED.
TEST_F(LanguagePickedFileTest, PicksTheRequestedLanguageThenEachFallbackInTurn) {
    struct Case {
        const char* what;
        std::vector<std::string> holders;  // folders holding the file; "" is the base folder
        const wchar_t* request;
        std::uint32_t result;
        const wchar_t* path;  // null when nothing is picked
    } cases[] = {
        {"requested, any case", {"", "de_de", "en_us"}, L"de_de", 0, L"\\DE_DE\\PanelTexts.dll"},
        {"English", {"", "En_Us", "fr_fr"}, L"ES_ES", LanguagePickedFile::FALLBACK_PICKED, L"\\EN_US\\PanelTexts.dll"},
        {"user's locale", {"", "it_it", "fr_fr"}, L"ES_ES", LanguagePickedFile::FALLBACK_PICKED,
         L"\\FR_FR\\PanelTexts.dll"},
        {"system's locale", {"", "it_it"}, L"ES_ES", LanguagePickedFile::FALLBACK_PICKED, L"\\IT_IT\\PanelTexts.dll"},
        {"base folder", {""}, L"ES_ES", LanguagePickedFile::FALLBACK_PICKED, L"\\PanelTexts.dll"},
        {"base folder asked for", {"", "en_us"}, L".", 0, L"\\PanelTexts.dll"},
        {"nothing", {}, L"EN_US", LanguagePickedFile::NOTHING_PICKED, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh machine for each case, so the folders of one case do not reach the next.
        testsupport::TemporaryMachine fresh;
        fresh.createFolder("drive_c/Program Files/Kwz/es_es");  // a language folder without the file
        for (const std::string& folder : c.holders)
            fresh.createFile("drive_c/Program Files/Kwz/" + folder + (folder.empty() ? "" : "/") + "panelTexts.dll", "x");
        LanguagePickedFile picker(BASE, FILE_NAME);
        EXPECT_EQ(picker.pickLanguage(c.request), c.result) << c.what;
        std::wstring path = L"unchanged";
        // When nothing is picked, getPath leaves its argument untouched.
        if (c.path == nullptr) {
            EXPECT_EQ(picker.getPath(path), LanguagePickedFile::NOTHING_PICKED) << c.what;
            EXPECT_EQ(path, L"unchanged") << c.what;
        } else {
            EXPECT_EQ(picker.getPath(path), 0u) << c.what;
            // The picked folder comes back in upper case, whatever its case on disk.
            EXPECT_EQ(path, BASE + c.path) << c.what;
        }
    }
}

// pick() chooses only among the languages found by the last pickLanguage scan, and a failed pick
// clears the choice. A folder created after the scan stays unseen by pick until pickLanguage scans
// again.
TEST_F(LanguagePickedFileTest, ALaterPickFollowsTheFirstScanAndMayFindNothing) {
    holdFileIn("de_de");
    LanguagePickedFile picker(BASE, FILE_NAME);
    EXPECT_EQ(picker.pickLanguage(L"DE_DE"), 0u);
    EXPECT_EQ(picker.picked(), L"DE_DE");
    EXPECT_EQ(picker.pick(L"ja_jp"), LanguagePickedFile::NOTHING_PICKED);
    EXPECT_EQ(picker.picked(), L"");
    std::wstring path = L"kept";
    EXPECT_EQ(picker.getPath(path), LanguagePickedFile::NOTHING_PICKED);
    EXPECT_EQ(path, L"kept");
    holdFileIn("en_us");  // after the scan: not seen until the next scan
    EXPECT_EQ(picker.pick(L"EN_US"), LanguagePickedFile::NOTHING_PICKED);
    EXPECT_EQ(picker.pickLanguage(L"EN_US"), 0u);
}

// Only folders count as language folders: a plain file named en_us is ignored, and the base folder
// is picked as a fallback.
TEST_F(LanguagePickedFileTest, AFileNamedLikeALanguageIsNoLanguageFolder) {
    holdFileIn("");
    machine.createFile("drive_c/Program Files/Kwz/en_us", "x");
    LanguagePickedFile picker(BASE, FILE_NAME);
    EXPECT_EQ(picker.pickLanguage(L"EN_US"), LanguagePickedFile::FALLBACK_PICKED);
    EXPECT_EQ(picker.picked(), LanguagePickedFile::BASE_FOLDER);
}

// codeForLabel finds any added label and returns its code upper-cased. labelIsAvailable and the
// available-label listing count only the languages the scan found. The repeated English label is
// still listed, since a known label keeps its first code.
TEST_F(LanguagePickedFileTest, OnlyLabelsWhoseLanguageIsAvailableAreOffered) {
    holdFileIn("en_us");
    LanguagePickedFile picker(BASE, FILE_NAME);
    picker.pickLanguage(L"EN_US");
    picker.addLabel(L"EN_US", L"English");
    picker.addLabel(L"de_de", L"Deutsch");
    picker.addLabel(L"FR_FR", L"English");  // a known label keeps its first code
    std::wstring code, label;
    EXPECT_TRUE(picker.codeForLabel(L"Deutsch", code));
    EXPECT_EQ(code, L"DE_DE");
    EXPECT_FALSE(picker.labelIsAvailable(L"Deutsch", code));
    // A failed lookup also clears code.
    EXPECT_FALSE(picker.codeForLabel(L"Français", code));
    EXPECT_EQ(code, L"");
    EXPECT_EQ(picker.firstAvailableLabel(code, label), 0u);
    EXPECT_EQ(label, L"English");
    EXPECT_EQ(code, L"EN_US");
    EXPECT_EQ(picker.nextAvailableLabel(code, label), 0u);  // the label is listed twice
    EXPECT_EQ(label, L"English");
    EXPECT_EQ(picker.nextAvailableLabel(code, label), LanguagePickedFile::NO_FURTHER_LABEL);
    // Past the end the listing keeps returning NO_FURTHER_LABEL instead of starting over.
    EXPECT_EQ(picker.nextAvailableLabel(code, label), LanguagePickedFile::NO_FURTHER_LABEL);
    picker.clearLabels();
    EXPECT_EQ(picker.firstAvailableLabel(code, label), LanguagePickedFile::NO_FURTHER_LABEL);
}

}  // namespace
