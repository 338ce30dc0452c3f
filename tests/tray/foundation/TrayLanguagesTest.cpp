/*
 * Builds a machine whose program folder has English and German message libraries, each a folder
 * with a messages.txt, and switches the settings to German. The tests build the supported
 * languages with and without a language list file, pick and load a library, read the language
 * labels, and check that a failed load keeps the previous texts. They also check how the skin
 * library's folder decides the resource path. The fixture restores the locale and unloads the
 * shared message formatter afterwards, so each test starts with no library loaded.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tray/foundation/SampleTexts.h"
#include "foundation/TrayAppState.h"
#include "foundation/TrayTexts.h"
#include "UI/UiSettings.h"
#include "os/System.h"
#include "support/TestMachine.h"

namespace {

// The English library names it German, the German one Deutsch.
constexpr std::uint32_t GERMAN_LABEL = 0x7016F;

// A program folder in the machine with message libraries of English and German, the German one
// without the label of Czech; the program's current directory, as after start-up.
class TrayLanguagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the English library holds 0x7016E, the Czech label; the tests below rely on the
        // German one lacking it.
        machine.createFile("drive_c/KWZ/bin/EN_US/PanelTexts.dll/messages.txt",
                           "[0x0409]\n0x70139=KWZ TPN\n0x7016E=Czech\n0x7016F=German\n0x70170=English\n");
        machine.createFile("drive_c/KWZ/bin/DE_DE/PanelTexts.dll/messages.txt",
                           "[0x0407]\n0x70139=KWZ TPN\n0x7016F=Deutsch\n0x70170=Englisch\n");
        ASSERT_TRUE(os::SetCurrentDirectoryW(L"C:\\KWZ\\bin"));
        state.programFolder = L"C:\\KWZ\\bin";
        savedLanguage = vq::uiSettings.LanguageLocale;
        vq::uiSettings.LanguageLocale = L"DE_DE";
    }
    void TearDown() override {
        vq::uiSettings.LanguageLocale = savedLanguage;
        // The formatter is a shared instance, so its module is freed and marked unloaded for the
        // next test.
        vq::MsgFormatter::get()->freeModule();
        vq::MsgFormatter::get()->setLoaded(false);
    }

    testsupport::TestMachine machine;
    tray::TrayAppState state;
    std::wstring savedLanguage;
};

TEST_F(TrayLanguagesTest, WithoutTheLanguageListTheThirteenBuiltInLanguagesAreOffered) {
    state.BuildSupportedLanguages();
    ASSERT_EQ(state.supportedLanguages.size(), 13u);
    const wchar_t* codes[] = {L"CS_CZ", L"DE_DE", L"EN_US", L"ES_ES", L"FR_FR", L"IT_IT", L"NL_NL",
                              L"PL_PL", L"PT_BR", L"JA_JP", L"KO_KR", L"ZH_CN", L"ZH_TW"};
    // The ids are not consecutive: 0x70177 and 0x70178 are skipped between PT_BR and JA_JP.
    const std::uint32_t ids[] = {0x7016E, 0x7016F, 0x70170, 0x70171, 0x70172, 0x70173, 0x70174,
                                 0x70175, 0x70176, 0x70179, 0x7017A, 0x7017B, 0x7017C};
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(state.supportedLanguages[i].code, codes[i]);
        EXPECT_EQ(state.supportedLanguages[i].textId, ids[i]);
    }
    EXPECT_EQ(state.supportedLanguages[12].englishName, L"Traditional Chinese");

    // 0 means a file was picked, here the German one the settings ask for.
    EXPECT_EQ(state.PickLanguageFile(state.messageLibrary, tray::TrayAppState::MESSAGE_LIBRARY), 0u);
    ASSERT_TRUE(state.LoadMessagesLibrary(state.messageLibrary.picked()));
    state.RegisterLanguageLabels(state.messageLibrary);
    // Only the languages whose folder holds the library are offered, by their labels.
    std::wstring code;
    std::wstring label;
    // Only DE_DE and EN_US have a message library folder, so the walk yields just these two,
    // labelled by the loaded German texts.
    ASSERT_EQ(state.messageLibrary.firstAvailableLabel(code, label), 0u);
    EXPECT_EQ(code + L"=" + label, L"DE_DE=Deutsch");
    ASSERT_EQ(state.messageLibrary.nextAvailableLabel(code, label), 0u);
    EXPECT_EQ(code + L"=" + label, L"EN_US=Englisch");
    EXPECT_EQ(state.messageLibrary.nextAvailableLabel(code, label), vq::LanguagePickedFile::NO_FURTHER_LABEL);
}

TEST_F(TrayLanguagesTest, WithTheLanguageListExactlyItsLanguagesAreOffered) {
    std::ifstream sample(std::string(KWZ_SAMPLE_CONFIG) + "/LanguageSupport.xml", std::ios::binary);
    ASSERT_TRUE(sample);
    machine.createFile("drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/config/LanguageSupport.xml",
                       std::string(std::istreambuf_iterator<char>(sample), {}));
    state.BuildSupportedLanguages();
    std::vector<std::wstring> offered;
    for (const tray::TrayAppState::SupportedLanguage& language : state.supportedLanguages)
        offered.push_back(language.code + L"/" + std::to_wstring(language.textId) + L"/" + language.englishName);
    // The ids print in decimal: 459119 is 0x7016F, 459120 is 0x70170 and 459122 is 0x70172; the
    // lower-case ja_jp code is kept as written and has id 0.
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"DE_DE/459119/German", L"EN_US/459120/English",
                                                  L"FR_FR/459122/French", L"ja_jp/0/Japanese"}));
}

TEST_F(TrayLanguagesTest, ALanguageWithoutLabelShowsItsEnglishName) {
    state.BuildSupportedLanguages();
    ASSERT_TRUE(state.LoadMessagesLibrary(L"DE_DE"));
    std::wstring label;
    // The German library has no Czech label, so the call fails but still fills in the English
    // name.
    EXPECT_FALSE(state.GetLanguageLabel(0, label));
    EXPECT_EQ(label, L"Czech");
    EXPECT_TRUE(state.GetLanguageLabel(1, label));
    EXPECT_EQ(label, L"Deutsch");
    EXPECT_TRUE(state.FindSupportedLanguage(L"EN_US", label));
    EXPECT_EQ(label, L"Englisch");
    // Codes are matched case-sensitively.
    EXPECT_FALSE(state.FindSupportedLanguage(L"en_us", label));
    // Index 13 is one past the thirteen built-in languages.
    EXPECT_THROW(state.GetLanguageLabel(13, label), std::invalid_argument);
}

TEST_F(TrayLanguagesTest, ALibraryThatFailsToLoadLeavesTheTextsInUse) {
    ASSERT_TRUE(state.LoadMessagesLibrary(L"DE_DE"));
    EXPECT_EQ(tray::loadMessageText(GERMAN_LABEL), L"Deutsch");
    // No FR_FR folder exists, so the load fails and the German texts stay in use.
    EXPECT_FALSE(state.LoadMessagesLibrary(L"FR_FR"));
    EXPECT_EQ(tray::loadMessageText(GERMAN_LABEL), L"Deutsch");
    ASSERT_TRUE(state.LoadMessagesLibrary(L"EN_US"));
    EXPECT_EQ(tray::loadMessageText(GERMAN_LABEL), L"German");
}

TEST_F(TrayLanguagesTest, TheSkinLibrarysFolderMakesTheResourceAddresses) {
    std::wstring folder = L"unchanged";
    // With no skin library anywhere, the path is emptied and the call fails.
    EXPECT_FALSE(state.GetResourceDllPath(folder));
    EXPECT_EQ(folder, L"");
    machine.createFile("drive_c/KWZ/bin/DE_DE/PanelSkin.dll/strings.txt", "");
    EXPECT_EQ(state.PickLanguageFile(state.skinLibrary, tray::TrayAppState::SKIN_LIBRARY), 0u);
    EXPECT_TRUE(state.GetResourceDllPath(folder));
    EXPECT_EQ(folder, L"DE_DE");
    vq::uiSettings.LanguageLocale = L"FR_FR";
    // The machine holds no help file, so nothing is picked for FR_FR.
    EXPECT_EQ(state.PickLanguageFile(state.helpFile, tray::TrayAppState::HELP_FILE),
              vq::LanguagePickedFile::NOTHING_PICKED);
}

}  // namespace
