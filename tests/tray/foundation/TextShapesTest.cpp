/*
 * Checks the display helpers for text. They split a path at its last backslash, break text into
 * 120-character lines and cut text of 500 or more characters around three dots. They also change
 * case in place, narrow wide characters to their low byte and build the publisher line for a path.
 */
#include "foundation/TextShapes.h"

#include <gtest/gtest.h>

#include "tray/foundation/SampleTexts.h"

namespace {

TEST(TextShapes, PathsSplitAtTheLastBackslash) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* folder;
    };
    // A path without a backslash is all name; a trailing backslash leaves an empty name and a
    // folder without that backslash.
    for (const Case& c : {Case{L"C:\\a\\b.exe", L"b.exe", L"C:\\a"}, Case{L"b.exe", L"b.exe", L""},
                          Case{L"C:\\a\\", L"", L"C:\\a"}, Case{L"", L"", L""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tray::getFileNamePart(c.path), c.name);
        EXPECT_EQ(tray::getFolderPart(c.path), c.folder);
    }
}

TEST(TextShapes, LongTextsAreCutIntoLinesOf120) {
    const std::wstring a(120, L'a');
    const std::wstring b(120, L'b');
    struct Case {
        std::wstring text;
        std::wstring broken;
    };
    // A newline follows every full 120-character chunk: 119 characters stay as they are, 240
    // become two terminated lines, and in 242 the last two characters get no newline.
    for (const Case& c : {Case{std::wstring(119, L'x'), std::wstring(119, L'x')}, Case{a, a + L"\n"},
                          Case{a + b, a + L"\n" + b + L"\n"}, Case{a + b + L"cc", a + L"\n" + b + L"\n" + L"cc"}}) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(tray::breakLongText(c.text), c.broken);
    }
}

TEST(TextShapes, TextsOf500OrMoreKeepTheirEnds) {
    const std::wstring head(248, L'h');
    const std::wstring tail(249, L't');
    // 248 + 3 + 249 = 500 characters is already cut: the first 248 and last 249 stay, joined by
    // three dots, giving 500 for this input and for the 1499-character one alike.
    EXPECT_EQ(tray::abbreviateText(head + L"xxx" + tail), head + L"..." + tail);
    EXPECT_EQ(tray::abbreviateText(head + L"xxx" + tail).size(), 500u);
    EXPECT_EQ(tray::abbreviateText(head + std::wstring(1000, L'm') + tail), head + L"..." + tail);
    const std::wstring short499(499, L's');
    EXPECT_EQ(tray::abbreviateText(short499), short499);
}

TEST(TextShapes, CaseFollowsTheSystemsMappingInPlace) {
    std::wstring text = L"\u00c9cole ABC";
    EXPECT_EQ(tray::makeLower(text), L"\u00e9cole abc");
    // makeLower changes its argument as well as returning it, so makeUpper below starts from the
    // lowered text.
    EXPECT_EQ(text, L"\u00e9cole abc");
    EXPECT_EQ(tray::makeUpper(text), L"\u00c9COLE ABC");
}

TEST(TextShapes, NarrowTruncationKeepsTheLowByte) {
    // U+00E9 keeps 0xE9 and U+20AC keeps 0xAC.
    EXPECT_EQ(tray::wideToNarrowTruncate(L"a\u00e9\u20ac"), std::string("a\xe9\xac"));
    EXPECT_EQ(tray::wideToNarrowTruncate(L""), "");
}

TEST(TextShapes, APublisherNameGivenIsShownWithoutReadingTheFile) {
    traytest::SampleTexts texts;
    std::wstring publisher = L"old";
    std::wstring description = L"old";
    // The file is absent, so the publisher line can only come from the given name; an empty name
    // leaves both outputs empty.
    tray::splitPathForDisplay(L"C:\\missing.exe", L"Contoso", publisher, description);
    EXPECT_EQ(publisher, L"Published by Contoso");
    EXPECT_EQ(description, L"");
    tray::splitPathForDisplay(L"C:\\missing.exe", L"", publisher, description);
    EXPECT_EQ(publisher, L"");
    EXPECT_EQ(description, L"");
}

}  // namespace
