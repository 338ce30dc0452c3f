/*
 * Tests the configuration readers against files on a test machine. It covers product parameters
 * and language support loaded from installed samples, the log line each unreadable file gives,
 * parser warnings and foreign namespaces, URL encoding of texts, and registry overrides of
 * parameters. The fixture supplies the machine and the log capture; each test installs its file
 * first, then builds a reader whose load() reads it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConfigurationFixture.h"
#include "UI/LanguageSupport.h"
#include "UI/ProductParameters.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Registry.h"
#include "support/TestMachine.h"

namespace {

using configurationtest::CONFIG;
using configurationtest::ROOT;

class ConfigurationFilesTest : public configurationtest::ConfigurationFixture {};

// The sample lists three parameters in file order. Membership in an include set is exact and
// case-sensitive: " tray" with its leading space does not count as "tray". A clean load logs
// nothing.
TEST_F(ConfigurationFilesTest, ProductParametersOfTheSampleFile) {
    installSample("ProductParameters.xml");
    vq::ProductParameters parameters;
    ASSERT_TRUE(parameters.load());
    EXPECT_TRUE(parameters.isLoaded());
    EXPECT_EQ(parameters.getVersion(), L"1.4");
    // Copied into a vector so the parameters can be reached by index.
    std::vector<vq::ProductParameter> read(parameters.getParameters().begin(), parameters.getParameters().end());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].getName(), L"SupportUrl");
    EXPECT_EQ(read[0].getLightValue(), L"https://www.kwz.example/light/support");
    EXPECT_EQ(read[0].getRegistryOverride(), L"SupportUrlOverride");
    EXPECT_EQ(read[0].getIncludeWith(), (std::set<std::wstring>{L"installer", L"tray"}));
    EXPECT_EQ(read[1].getValue(), L"backup.kwz.example");
    EXPECT_EQ(read[2].getValue(), L"updates.kwz.example");
    EXPECT_EQ(read[2].getIncludeWith(), (std::set<std::wstring>{L"agent", L" tray"}));
    EXPECT_FALSE(read[2].isIncludedWith(L"tray"));
    EXPECT_TRUE(read[0].isIncludedWith(L"tray"));
    EXPECT_FALSE(read[0].isIncludedWith(L"Tray"));
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(ConfigurationFilesTest, LanguagesOfTheSampleFileInCodeOrder) {
    installSample("LanguageSupport.xml");
    vq::LanguageSupport languages;
    ASSERT_TRUE(languages.load());
    EXPECT_EQ(languages.getVersion(), L"2.0");
    // Starts empty; firstLanguage and nextLanguage overwrite it and return false once no language
    // is left.
    vq::LanguageSupport::Language language(L"", 0, L"");
    std::vector<std::wstring> seen;
    for (bool more = languages.firstLanguage(language); more; more = languages.nextLanguage(language))
        seen.push_back(language.getCode() + L"/" + std::to_wstring(language.getLabelId()) + L"/" +
                       language.getLabelDefault());
    // Ordinal order puts the upper-case codes before ja_jp, and a language without a label id
    // gives 0.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"DE_DE/459119/German", L"EN_US/459120/English",
                                               L"FR_FR/459122/French", L"ja_jp/0/Japanese"}));
}

// A missing file is reported with its full path under ROOT. A file that exists but cannot be
// processed, whether plain unenciphered XML or empty, is reported by its short name.
TEST_F(ConfigurationFilesTest, FilesThatCannotBeReadGiveTheLogLineAndNoData) {
    struct Case {
        const char* what;
        std::string contents;  // none: the file is missing
        bool present;
        std::wstring line;
    } cases[] = {
        {"missing", "", false,
         L"Unable to locate product parameters configuration file: " + ROOT + L"\\config\\ProductParameters.xml"},
        {"plain XML", "<?xml version=\"1.0\"?><p:productParameters xmlns:p=\"x\"/>", true,
         L"Unable to process product parameters configuration file: ProductParameters"},
        {"empty", "", true, L"Unable to process product parameters configuration file: ProductParameters"},
    };
    for (const Case& c : cases) {
        // Each case starts from no file, so a file left by an earlier case cannot reach the next
        // one.
        std::filesystem::remove(machine.hostPath(CONFIG + "ProductParameters.xml"));
        if (c.present) machine.createFile(CONFIG + "ProductParameters.xml", c.contents);
        // The capture keeps the lines of earlier cases, so only the lines logged after this point
        // are compared.
        std::size_t before = capture.messages().size();
        vq::ProductParameters parameters;
        EXPECT_FALSE(parameters.load()) << c.what;
        EXPECT_FALSE(parameters.isLoaded()) << c.what;
        EXPECT_TRUE(parameters.getParameters().empty()) << c.what;
        std::vector<std::wstring> lines = capture.messages();
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + static_cast<long>(before), lines.end()),
                  std::vector<std::wstring>{c.line})
            << c.what;
    }
}

// A root in a relative namespace is well formed but draws a parser warning; the reader treats that
// as a failure and logs one line at warning level.
TEST_F(ConfigurationFilesTest, AWarningOfTheParserRejectsAWellFormedFile) {
    installEnciphered("LanguageSupport.xml",
                      L"<languageSupport xmlns=\"relative\"><language><code>EN_US</code></language></languageSupport>");
    vq::LanguageSupport languages;
    EXPECT_FALSE(languages.load());
    EXPECT_EQ(capture.messages(),
              std::vector<std::wstring>{L"Unable to process language support configuration file: LanguageSupport"});
    const std::vector<vq::CapturedRecord> records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    // Masks the level word down to its level bits before comparing.
    EXPECT_EQ(records[0].levelWord & vq::LOG_HIGHEST_LEVEL_BIT, vq::LOG_WARNING);
}

// A root in another namespace is not an error: load succeeds, but no version is read and no
// language is listed.
TEST_F(ConfigurationFilesTest, AnotherRootOrNamespaceLoadsWithoutItems) {
    installEnciphered("LanguageSupport.xml",
                      L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><x:languageSupport xmlns:x=\"http://other.example/a\">"
                      L"<x:language><x:code>EN_US</x:code></x:language></x:languageSupport>");
    vq::LanguageSupport languages;
    EXPECT_TRUE(languages.load());
    EXPECT_EQ(languages.getVersion(), L"");
    vq::LanguageSupport::Language language(L"", 0, L"");
    EXPECT_FALSE(languages.firstLanguage(language));
}

// Letters and digits of any script pass through, and any other UTF-16 unit becomes % followed by
// its value in hex; e.g. '-' gives %2D and U+2013 gives %2013.
TEST(UrlEncode, KeepsLettersAndDigitsOfAnyScriptAndEscapesTheRest) {
    struct Case {
        std::wstring text;
        std::wstring encoded;
    } cases[] = {
        {L"", L""}, {L"abc123", L"abc123"}, {L"a-b.c", L"a%2Db%2Ec"}, {L"a b&c", L"a%20b%26c"},
        {L"\u00e9\u0416", L"\u00e9\u0416"}, {L"\u2013", L"%2013"},
        // Above U+FFFF each of the two UTF-16 units is escaped, even for a letter of any script.
        {L"a\U0001F600b", L"a%D83D%DE00b"}, {L"\U00020000", L"%D840%DC00"},
    };
    for (Case& c : cases) EXPECT_EQ(vq::urlEncode(c.text), c.encoded);
}

// Only a string value replaces out: a missing value and a DWORD value leave it as it was, while a
// 100-character string comes through whole.
TEST(ProductParametersRegistry, AnOverrideIsAStringValueUnderTheProductKey) {
    testsupport::TestMachine machine;
    const std::wstring productKey = L"SOFTWARE\\KWZ\\KWZ TPN\\TPN";
    const std::wstring longText(100, L'u');
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, productKey, L"Long", os::REG_SZ, registrytest::sz(longText)),
              0);
    const std::uint32_t number = 1;
    // The DWORD is written as its four raw bytes in host order.
    ASSERT_EQ(registrytest::write(os::HKEY_LOCAL_MACHINE, productKey, L"Number", os::REG_DWORD,
                                  std::string(reinterpret_cast<const char*>(&number), sizeof(number))),
              0);
    vq::ProductParameters parameters;
    std::wstring out = L"kept";
    parameters.readRegistryOverride(out, L"Missing");
    EXPECT_EQ(out, L"kept");
    parameters.readRegistryOverride(out, L"Number");
    EXPECT_EQ(out, L"kept");
    parameters.readRegistryOverride(out, L"Long");
    EXPECT_EQ(out, longText);
}

}  // namespace
