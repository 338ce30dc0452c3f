/*
 * Tests the in-place string edits of EventTexts: repeated replacement, square to angle brackets,
 * range replacement with optional HTML escaping, and expansion of a selection placeholder.
 */
#include "foundation/EventTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(EventTexts, ReplaceAllSearchesOnAfterEachReplacement) {
    struct Case {
        const wchar_t* text;
        const wchar_t* searched;
        const wchar_t* replacement;
        const wchar_t* result;
    };
    // The search resumes after the inserted text, so replacing x with xx stops after one pass and
    // aa in aaa matches once, giving ba. An empty search string changes nothing.
    for (const Case& c : {Case{L"x", L"x", L"xx", L"xx"}, Case{L"axbxc", L"x", L"", L"abc"},
                          Case{L"aaa", L"aa", L"b", L"ba"}, Case{L"abc", L"", L"z", L"abc"},
                          Case{L"%name% and %name%", L"%name%", L"Eve", L"Eve and Eve"}}) {
        SCOPED_TRACE(c.text);
        std::wstring text = c.text;
        tray::replaceAll(text, c.searched, c.replacement);
        EXPECT_EQ(text, c.result);
    }
}

TEST(EventTexts, SquareBracketsBecomeAngleBrackets) {
    std::wstring text = L"[b]bold[/b] [br]";
    tray::bracketsToAngles(text);
    EXPECT_EQ(text, L"<b>bold</b> <br>");
}

TEST(EventTexts, ReplaceRangeEscapesTheValueWhenAsked) {
    std::wstring text = L"abcdef";
    // Replaces the 2 characters from index 1 (bc) with the value, escaped or not.
    tray::replaceRange(text, 1, 2, L"<x y>", true);
    EXPECT_EQ(text, L"a&lt;x y&gt;def");
    text = L"abcdef";
    tray::replaceRange(text, 1, 2, L"<x y>", false);
    EXPECT_EQ(text, L"a<x y>def");
}

TEST(EventTexts, ASelectionPlaceholderBecomesTheChoiceOfTheValue) {
    struct Case {
        const wchar_t* text;
        const wchar_t* value;
        bool escape;
        const wchar_t* result;
        std::size_t next;
    };
    // Called at index 3, where %a starts. The result is the index just past what was written: 3
    // plus 3 for two, 3 plus 1 for the unmatched value 3, and 3 plus 9 for the escaped &lt;b&gt;.
    // With no closing percent sign the text is kept, and 5 comes back, just past %a.
    for (const Case& c : {Case{L"is %a:1=one:2=two%!", L"2", false, L"is two!", 6},
                          Case{L"is %a:1=one:2=two%!", L"1", false, L"is one!", 6},
                          Case{L"is %a:1=one:2=two%!", L"3", false, L"is 3!", 4},
                          Case{L"is %a:10=ten:1=one%", L"1", false, L"is =ten", 7},
                          Case{L"is %a:1=<b>%", L"1", true, L"is &lt;b&gt;", 12},
                          Case{L"is %a:1=one", L"1", false, L"is %a:1=one", 5}}) {
        SCOPED_TRACE(c.text);
        std::wstring text = c.text;
        EXPECT_EQ(tray::expandSelectionPlaceholder(text, 3, L"%a", c.value, c.escape), c.next);
        EXPECT_EQ(text, c.result);
    }
}

}  // namespace
