/*
 * Tests the process-wide message formatter against sample message libraries loaded as data files,
 * and the locale table that maps codes to language ids. The formatter fetches a text by identifier
 * from its current module in its current language and fills its numbered inserts. A failure gives
 * a text naming the identifier and an error code in place of the message. Because the formatter is
 * shared by the whole process, the fixture resets its module, loaded flag and language before each
 * test and frees the module afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "UI/LocaleTable.h"
#include "UI/MsgFormatter.h"
#include "os/Errors.h"
#include "os/Locale.h"
#include "os/Resources.h"
#include "support/TemporaryMachine.h"
#include "utility/StringConversion.h"

namespace {

constexpr std::uint32_t APP_TITLE = 0x70139;        // 459065
constexpr std::uint32_t ERROR_WITH_CODE = 0x70003;  // "Error %1!u!: %2"
constexpr std::uint32_t MISSING_FILE = 0x70010;     // one text insert
constexpr std::uint32_t GERMAN_LABEL = 0x7016F;

// The sample message library of a language folder, reached through the host drive Z:.
os::HMODULE loadTexts(const char* language) {
    std::string path = std::string(KWZ_OUTSIDE_RESOURCES) + "/" + language + "/PanelTexts.dll";
    std::wstring windowsPath = L"Z:" + vq::utf8ToWide(path);
    // Slashes become backslashes so the host path reads as a Windows path on Z:.
    for (wchar_t& c : windowsPath)
        if (c == L'/') c = L'\\';
    return os::LoadLibraryExW(windowsPath.c_str(), nullptr, os::LOAD_LIBRARY_AS_DATAFILE);
}

// The formatter is one per process: each test sets what it relies on and leaves it empty.
class MsgFormatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        formatter->setModule(nullptr);
        formatter->setLoaded(false);
        formatter->setLanguageId(vq::MsgFormatter::DEFAULT_LANGUAGE);
    }
    void TearDown() override { formatter->freeModule(); }

    // As start-up and a change of language do it.
    void useLanguage(const char* code) {
        os::HMODULE texts = loadTexts(code);
        ASSERT_NE(texts, nullptr) << os::GetLastError();
        // initialize runs only on first use; later calls just set the module, then the language
        // id. Between those two steps a lookup can meet the new library with the old language,
        // which the threaded test allows for.
        if (!formatter->isLoaded()) formatter->initialize(0);
        formatter->setModule(texts);
        formatter->setLanguageId(vq::localeNameToLangId(vq::utf8ToWide(code)));
    }

    vq::MsgFormatter* formatter = vq::MsgFormatter::get();
};

// Without initialisation even a loaded library gives the not-available text and ok false; once the
// module is freed, the text carries the identifier and an error code instead.
TEST_F(MsgFormatterTest, BeforeInitialisationEveryTextIsTheNotAvailableMessageWithTheIdentifier) {
    formatter->setModule(loadTexts("EN_US"));
    bool ok = true;
    EXPECT_EQ(formatter->getMessage(APP_TITLE, &ok), L"Text not available. Message number: 459065");
    EXPECT_FALSE(ok);
    EXPECT_EQ(formatter->formatMessage(MISSING_FILE, {L"C:\\x"}), L"Text not available. Message number: 458768");
    formatter->freeModule();
    EXPECT_EQ(formatter->getMessage(APP_TITLE, &ok), L"Error: 459065 (1813)");
    EXPECT_FALSE(ok);
}

// getMessage returns the raw text with its insert markers, while formatMessage fills %1!u! with an
// unsigned number and %2 with a text. With fewer inserts than markers, an unfilled marker stays
// literal, as the German %2 shows.
TEST_F(MsgFormatterTest, TextsComeFromTheLibraryOfEachLanguageWithTheirInsertsFilled) {
    useLanguage("EN_US");
    bool ok = false;
    EXPECT_EQ(formatter->getMessage(APP_TITLE, &ok), L"KWZ TPN");
    EXPECT_TRUE(ok);
    EXPECT_EQ(formatter->getMessage(ERROR_WITH_CODE), L"Error %1!u!: %2");
    EXPECT_EQ(formatter->formatMessage(ERROR_WITH_CODE, {5u, L"Access is denied."}), L"Error 5: Access is denied.");
    std::wstring path = L"C:\\Program Files\\KWZ\\KWZTPN.chm";
    EXPECT_EQ(formatter->formatMessage(MISSING_FILE, {path}), L"The file " + path + L" does not exist.");

    useLanguage("DE_DE");
    EXPECT_EQ(formatter->getMessage(GERMAN_LABEL), L"Deutsch");
    EXPECT_EQ(formatter->formatMessage(MISSING_FILE, {path}), L"Die Datei " + path + L" existiert nicht.");
    EXPECT_EQ(formatter->formatMessage(ERROR_WITH_CODE, {2u}), L"Fehler 2: %2");
}

// An unknown identifier and a language the library lacks each give the "Error:" text, each with
// its own code.
TEST_F(MsgFormatterTest, FailedLookupsNameTheIdentifierAndTheError) {
    useLanguage("EN_US");
    bool ok = true;
    EXPECT_EQ(formatter->getMessage(0x7FFFF, &ok), L"Error: 524287 (317)");
    EXPECT_FALSE(ok);
    // The library carries English only.
    formatter->setLanguageId(0x0407);
    EXPECT_EQ(formatter->getMessage(APP_TITLE, &ok), L"Error: 459065 (1815)");
    formatter->setLanguageId(0x0409);
    // A text where the message asks for a number is refused rather than read as a number.
    std::wstring refused = formatter->formatMessage(ERROR_WITH_CODE, {L"5", L"x"});
    EXPECT_EQ(refused.rfind(L"Error formatting string : (87) ", 0), 0u) << vq::wideToUtf8(refused);
    formatter->freeModule();
    // With no module, the failure text ends with a CR LF and the line "String ID =" followed by
    // the decimal identifier.
    std::wstring text = formatter->formatMessage(MISSING_FILE, {L"x"});
    EXPECT_EQ(text.rfind(L"Error formatting string : ", 0), 0u);
    EXPECT_NE(text.find(L"\r\nString ID = 458768"), std::wstring::npos) << vq::wideToUtf8(text);
    // 18 is the length of "String ID = 458768".
    EXPECT_EQ(text.substr(text.size() - 18), L"String ID = 458768");
}

// setModule frees the module it replaces, so freeing that handle again fails with an invalid
// handle; freeModule then frees the current one, and a second free of it fails.
TEST_F(MsgFormatterTest, SettingAnotherModuleFreesTheFirst) {
    os::HMODULE english = loadTexts("EN_US");
    os::HMODULE german = loadTexts("DE_DE");
    formatter->setModule(english);
    formatter->setModule(german);
    EXPECT_FALSE(os::FreeLibrary(english));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
    EXPECT_TRUE(formatter->freeModule());
    EXPECT_FALSE(os::FreeLibrary(german));
}

// A reader thread looks up the title while the main thread switches libraries 100 times. Any text
// other than the English title or the not-in-this-language error counts as a failure, so a lookup
// must never read a freed library.
TEST_F(MsgFormatterTest, ALanguageSwitchNeverFreesALibraryWhileALookupReadsIt) {
    useLanguage("EN_US");
    std::thread reader([this] {
        for (int i = 0; i < 3000; ++i) {
            // Between the new library and its language a lookup may find the message missing.
            std::wstring title = formatter->getMessage(APP_TITLE);
            if (title != L"KWZ TPN" && title != L"Error: 459065 (1815)") ADD_FAILURE() << vq::wideToUtf8(title);
        }
    });
    for (int i = 0; i < 100; ++i) useLanguage(i % 2 ? "EN_US" : "DE_DE");
    reader.join();
}

// Each code maps to its row's language id, and each id maps back to the first row holding it, so
// where rows share an id the earliest code wins. An unknown id falls back to EN_US, and code
// lookup is case-sensitive: a lower-case code is not matched and yields 0x0409.
TEST(LocaleTable, HoldsTheRowsInTheirOrderAndConvertsBothWays) {
    ASSERT_EQ(vq::localeRowCount(), 192u);
    const vq::LocaleRow* rows = vq::localeRows();
    EXPECT_STREQ(rows[0].code, L"AF_ZA");
    EXPECT_STREQ(rows[22].code, L"AZ_AZ");
    EXPECT_STREQ(rows[23].code, L"BA_RU");
    EXPECT_STREQ(rows[59].code, L"EN_US");
    EXPECT_STREQ(rows[191].code, L"ZU_ZA");
    EXPECT_EQ(rows[191].languageId, 0x0435);
    for (std::size_t i = 0; i < vq::localeRowCount(); ++i) {
        std::size_t firstWithId = 0;
        while (rows[firstWithId].languageId != rows[i].languageId) ++firstWithId;
        EXPECT_EQ(vq::localeNameToLangId(rows[i].code), rows[i].languageId) << i;
        EXPECT_EQ(vq::langIdToLocaleName(rows[i].languageId), rows[firstWithId].code) << i;
    }
    EXPECT_EQ(vq::langIdToLocaleName(0x082C), L"AZ_AZ");
    EXPECT_EQ(vq::langIdToLocaleName(0x1234), L"EN_US");
    EXPECT_EQ(vq::localeNameToLangId(L"de_de"), 0x0409);
    EXPECT_EQ(vq::localeNameToLangId(L"DE_DE"), 0x0407);
}

TEST(LocaleTable, CodesOfTheUsersAndTheSystemsLocale) {
    // The environment is set first because the results for 0x400 and 0x800 follow it; the user
    // variable is removed at the end so later tests see no locale.
    setenv(os::USER_LOCALE_VARIABLE, "0407", 1);
    unsetenv(os::SYSTEM_LOCALE_VARIABLE);
    EXPECT_EQ(vq::localeNameFromLcid(0x400), L"DE_DE");
    EXPECT_EQ(vq::localeNameFromLcid(0x800), L"EN_US");
    EXPECT_EQ(vq::localeNameFromLcid(0x0804), L"ZH_CN");
    // An id the table does not know gives an empty text.
    EXPECT_EQ(vq::getLocaleInfoText(0x1234, 0x59), L"");
    unsetenv(os::USER_LOCALE_VARIABLE);
}

}  // namespace
