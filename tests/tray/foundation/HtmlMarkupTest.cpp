/*
 * Tests the HTML helpers: text and attribute escaping, resource URLs into the per-language skin
 * library, the status image, titled spans, and links built from two library strings. escapeHtml
 * reads the process-wide interface language from vq::uiSettings, so the tests set it through a
 * guard that puts it back. The link test loads its library from a file system built by
 * testsupport::TemporaryMachine.
 */
#include "foundation/HtmlMarkup.h"

#include <gtest/gtest.h>

#include "UI/UiSettings.h"
#include "os/Resources.h"
#include "support/TemporaryMachine.h"

namespace {

// The user-interface language is process-wide: each test sets it and puts it back.
class UiLanguage {
public:
    // Copies the current language before replacing it, so the destructor restores it even when an
    // expectation fails.
    explicit UiLanguage(const wchar_t* code) : saved_(vq::uiSettings.LanguageLocale) {
        vq::uiSettings.LanguageLocale = code;
    }
    ~UiLanguage() { vq::uiSettings.LanguageLocale = saved_; }

private:
    std::wstring saved_;
};

TEST(EscapeHtml, WritesTheBackslashAsTheSignOfTheUserInterfaceLanguage) {
    struct Case {
        const wchar_t* language;
        const wchar_t* backslash;
    };
    for (const Case& c : {Case{L"EN_US", L"&#92;"}, Case{L"DE_DE", L"&#92;"}, Case{L"", L"&#92;"},
                          Case{L"JA_JP", L"&#165;"}, Case{L"ja_jp", L"&#165;"}, Case{L"Ja_Jp", L"&#165;"},
                          Case{L"KO_KR", L"&#8361;"}, Case{L"ko_kr", L"&#8361;"}}) {
        SCOPED_TRACE(c.language);
        UiLanguage language(c.language);
        // Japanese codes give &#165; and Korean codes &#8361; in place of &#92;, matched
        // regardless of letter case; other and empty codes keep &#92;. The colon becomes &#58; in
        // every row.
        EXPECT_EQ(tray::escapeHtml(L"C:\\x", false), std::wstring(L"C&#58;") + c.backslash + L"x");
    }
}

TEST(EscapeHtml, WritesEveryMarkupCharacterAsAReferenceAndSpacesOnlyWhenAsked) {
    UiLanguage language(L"EN_US");
    struct Case {
        const wchar_t* text;
        bool spaces;
        const wchar_t* escaped;
    };
    // Markup characters and # : ( ) become references. A space becomes &nbsp; only when the flag
    // is set, and accented letters, CJK letters and -_. pass through unchanged.
    for (const Case& c : {Case{L"<b>&\"'", false, L"&lt;b&gt;&amp;&quot;&#39;"},
                          Case{L"#:()", false, L"&#35;&#58;&#40;&#41;"},
                          Case{L"a b", false, L"a b"},
                          Case{L"a b", true, L"a&nbsp;b"},
                          Case{L"\u00e9\u4e2d-_.", true, L"\u00e9\u4e2d-_."},
                          Case{L"", true, L""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tray::escapeHtml(c.text, c.spaces), c.escaped);
    }
}

// A value the page hands back keeps its backslash in every language, so it reads back as written.
TEST(EscapeHtmlAttribute, KeepsTheBackslashInEveryLanguageAndEscapesTheRest) {
    for (const wchar_t* code : {L"EN_US", L"JA_JP", L"KO_KR"}) {
        SCOPED_TRACE(code);
        UiLanguage language(code);
        // Unlike escapeHtml, the backslash stays &#92; under JA_JP and KO_KR, and the space is
        // left as it is.
        EXPECT_EQ(tray::escapeHtmlAttribute(L"C:\\q 1\"><&#'()"), L"C&#58;&#92;q 1&quot;&gt;&lt;&amp;&#35;&#39;&#40;&#41;");
    }
}

TEST(ResourceUrl, NamesThePageInsideTheSkinLibraryOfTheLanguageFolder) {
    // The second argument names the language folder; with the flag the backslash after it is
    // doubled, and an empty folder gives the bare file name.
    EXPECT_EQ(tray::makeResourceUrl(L"status_1.png", L"EN_US", false), L"res://EN_US\\PanelSkin.dll/status_1.png");
    EXPECT_EQ(tray::makeResourceUrl(L"status_1.png", L"EN_US", true), L"res://EN_US\\\\PanelSkin.dll/status_1.png");
    EXPECT_EQ(tray::makeResourceUrl(L"status_1.png", L"", true), L"status_1.png");
}

TEST(StatusImage, DrawsLevelsOutsideZeroToFourAsFour) {
    struct Case {
        int level;
        const wchar_t* html;
    };
    // 7 and -1 lie outside 0 to 4, and both draw status_4.
    for (const Case& c : {Case{0, L"<img src=\"status_0.png\">"}, Case{3, L"<img src=\"status_3.png\">"},
                          Case{4, L"<img src=\"status_4.png\">"}, Case{7, L"<img src=\"status_4.png\">"},
                          Case{-1, L"<img src=\"status_4.png\">"}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(tray::makeStatusImageHtml(c.level), c.html);
    }
}

TEST(TitledSpan, AppendsTheTextWithItsTitleAsGiven) {
    std::wstring out = L"x";
    // Appends to out rather than replacing it, and writes both texts as given.
    tray::makeTitledSpan(L"10:20", L"1/15/2009 10:20:30 AM", out);
    EXPECT_EQ(out, L"x<span style=\"cursor:pointer\" title=\"1/15/2009 10:20:30 AM\">10:20</span>");
}

TEST(LocalizedLink, JoinsTheTwoStringsAroundTheCountryOfTheLocale) {
    testsupport::TemporaryMachine machine;
    // Defines strings 1, 2 and 3, the last one empty, in the library loaded next.
    machine.createFile("drive_c/PanelShared.dll/strings.txt", "1=https://kwz.example/\n2=/help\n3=\n");
    os::HMODULE library = os::LoadLibraryW(L"C:\\PanelShared.dll");
    ASSERT_NE(library, nullptr);
    std::wstring out = L"unchanged";
    EXPECT_TRUE(tray::makeLocalizedLink(library, L"EN_US", 1, 2, out));
    // The country of EN_US goes between string 1 and string 2.
    EXPECT_EQ(out, L"https://kwz.example/us/help");
    out = L"unchanged";
    // A missing first string still returns true but leaves out unchanged.
    EXPECT_TRUE(tray::makeLocalizedLink(library, L"EN_US", 4, 2, out));
    EXPECT_EQ(out, L"unchanged");
    // An empty or missing second string returns false, again without touching out.
    EXPECT_FALSE(tray::makeLocalizedLink(library, L"EN_US", 1, 3, out));
    EXPECT_FALSE(tray::makeLocalizedLink(library, L"EN_US", 1, 5, out));
    EXPECT_EQ(out, L"unchanged");
    os::FreeLibrary(library);
}

}  // namespace
