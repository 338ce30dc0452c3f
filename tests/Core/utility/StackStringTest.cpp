/*
 * Checks vq::StackStringTempl<> under the name Text. Texts of up to 510 characters live in a
 * 512-character buffer inside the object, where capacity() reports 0; longer ones move to a heap
 * buffer whose capacity() is its size, and assigning a short text does not move it back. Searches
 * take a start and a count where negative values have meanings of their own, and return -1 when
 * nothing is found. Null or out-of-range arguments mostly give empty or unchanged results; charAt
 * out of range and failed growth throw vq::BaseError.
 */
#include "utility/StackString.h"

#include <gtest/gtest.h>

#include <string>

#include "FailingAllocation.h"

namespace {

using Text = vq::StackStringTempl<>;

TEST(StackString, NewTextIsEmptyAndInline) {
    Text text;
    EXPECT_STREQ(text.c_str(), L"");
    EXPECT_TRUE(text.isInline());
    EXPECT_EQ(text.capacity(), 0);
    EXPECT_EQ(text.bufferSize(), 512);
}

TEST(StackString, ConstructedTextsStayInlineUpTo510Characters) {
    struct Case {
        std::size_t length;
        bool inlined;
        int capacity;
    } cases[] = {{0, true, 0}, {1, true, 0}, {510, true, 0}, {511, false, 512}, {700, false, 701}};
    for (const Case& c : cases) {
        std::wstring source(c.length, L'x');
        for (const Text& text : {Text(source), Text(source.c_str()), Text(source.data(), source.size())}) {
            EXPECT_EQ(text.isInline(), c.inlined) << c.length;
            EXPECT_EQ(text.capacity(), c.capacity) << c.length;
            EXPECT_EQ(text.str(), source);
            EXPECT_EQ(text.bufferSize(), c.inlined ? 512 : c.capacity);
        }
    }
}

TEST(StackString, AppendingGrowsWith256ToSpareAndNeverMovesBack) {
    Text text(std::wstring(510, L'a'));
    text.append(L"b");  // needs 510 + 2
    EXPECT_FALSE(text.isInline());
    // Growth allocates the need plus 256 spare: 511 characters and the terminator need 512, so the
    // capacity becomes 768.
    EXPECT_EQ(text.capacity(), 768);
    EXPECT_EQ(text.length(), 511);
    text.append(std::wstring(256, L'c').c_str());  // 767 characters + terminator fit exactly
    EXPECT_EQ(text.capacity(), 768);
    text.append(L"d");
    // 768 characters need 769, and 769 + 256 is 1025.
    EXPECT_EQ(text.capacity(), 768 + 1 + 256);
    text.assign(L"short");
    EXPECT_FALSE(text.isInline());
    EXPECT_STREQ(text.c_str(), L"short");
}

TEST(StackString, ReserveCountsTheCurrentLength) {
    Text text(std::wstring(10, L'x'));
    // The need is the current length plus n: 10 + 501 = 511 still fits inline, 10 + 502 = 512 does
    // not. With true the capacity is exactly the need; with false 256 spare is added, so 10 + 600
    // + 256 = 866.
    text.reserve(501, true);  // need 511 stays inline
    EXPECT_TRUE(text.isInline());
    text.reserve(502, true);
    EXPECT_EQ(text.capacity(), 512);
    text.reserve(100, false);  // capacity already enough
    EXPECT_EQ(text.capacity(), 512);
    text.reserve(600, false);
    EXPECT_EQ(text.capacity(), 866);
    EXPECT_EQ(text.str(), std::wstring(10, L'x'));
}

TEST(StackString, NullSourcesGiveTheEmptyText) {
    EXPECT_STREQ(Text(static_cast<const wchar_t*>(nullptr)).c_str(), L"");
    EXPECT_STREQ(Text(nullptr, 5).c_str(), L"");
    EXPECT_STREQ(Text(L"abcdef", 3).c_str(), L"abc");
    EXPECT_STREQ(Text(L'Q').c_str(), L"Q");
    // Makes room for 600 characters and the terminator, a capacity of 601, but holds no text.
    Text room(vq::ReservedRoom{600});
    EXPECT_EQ(room.capacity(), 601);
    EXPECT_STREQ(room.c_str(), L"");
}

TEST(StackString, CopiesOwnTheirText) {
    for (std::size_t length : {5u, 600u}) {
        Text original(std::wstring(length, L'o'));
        Text copy(original);
        // For 5 characters the copy is inline, for 600 on the heap; either way it has its own
        // buffer, so changing the original leaves it as it was.
        EXPECT_NE(copy.c_str(), original.c_str());
        *original.charAt(0) = L'X';
        EXPECT_EQ(copy.str(), std::wstring(length, L'o'));

        Text assigned;
        assigned = original;
        EXPECT_NE(assigned.c_str(), original.c_str());
        EXPECT_EQ(assigned.str(), original.str());
        // Through a second name, as a self-assignment usually comes about.
        const Text& sameText = assigned;
        assigned = sameText;
        EXPECT_EQ(assigned.str(), original.str());
    }
}

TEST(StackString, FailedGrowthThrowsAndKeepsTheText) {
    Text text(L"kept");
    try {
        // The request is refused before anything changes: the text stays inline with its content.
        text.reserve(std::numeric_limits<int>::max(), false);
        FAIL() << "no error";
    } catch (const vq::BaseError& error) {
        EXPECT_STREQ(error.what(), "StackString realloc failed");
    }
    EXPECT_STREQ(text.c_str(), L"kept");
    EXPECT_TRUE(text.isInline());

    Text heap(std::wstring(600, L'h'));
    {
        // While this object lives the throws below are expected: growing the heap text and moving
        // the inline text to the heap both fail and leave the old buffer, content and capacity.
        testsupport::FailingNothrowAllocation noMemory;
        EXPECT_THROW(heap.append(std::wstring(300, L'z').c_str()), vq::BaseError);
        EXPECT_THROW(text.reserve(600, true), vq::BaseError);
    }
    EXPECT_EQ(heap.str(), std::wstring(600, L'h'));
    EXPECT_EQ(heap.capacity(), 601);
    EXPECT_STREQ(text.c_str(), L"kept");
    EXPECT_EQ(text.capacity(), 0);
}

TEST(StackString, CharAtAllowsTheTerminatorAndNothingBeyond) {
    // Valid indexes run from 0 to the length, terminator included; -1 and the length plus one
    // throw.
    Text text(L"abc");
    EXPECT_EQ(*text.charAt(0), L'a');
    EXPECT_EQ(*text.charAt(3), L'\0');
    for (int bad : {-1, 4}) {
        try {
            text.charAt(bad);
            FAIL() << bad;
        } catch (const vq::BaseError& error) {
            EXPECT_STREQ(error.what(), "StackString out of bounds");
        }
    }
}

TEST(StackString, FindLast) {
    struct Case {
        const wchar_t* text;
        const wchar_t* sub;
        int start, count, expected;
    } cases[] = {
        {L"abxab", L"ab", -1, -1, 3},
        {L"abxab", L"ab", 2, -1, 0},
        {L"abxab", L"ab", 4, -1, 3},   // too few characters follow: from the end
        {L"abxab", L"ab", -7, -1, 0},  // negative start counts as 0
        {L"abc", L"", -1, -1, 3},
        {L"abxab", L"abz", -1, 2, 3},  // only the first two characters of sub
        {L"abxab", L"xx", -1, -1, -1},
        {L"ab", L"abc", -1, -1, -1},
        {L"abxab", nullptr, -1, -1, -1},
        {L"", L"", -1, -1, 0},
    };
    // A start bounds where the last match may begin: "ab" at 3 is skipped when start is 2. A start
    // of -1 searches from the end, a count of -1 uses all of sub, and an empty sub matches at the
    // length.
    for (const Case& c : cases) EXPECT_EQ(Text(c.text).findLast(c.sub, c.start, c.count), c.expected) << c.text;
}

TEST(StackString, FindCharAndFindLastChar) {
    Text path(L"C:\\DIR\\NAME");
    EXPECT_EQ(path.findChar(L'\\'), 2);
    EXPECT_EQ(path.findChar(L'\\', 3), 6);
    // A start of -5 finds the first backslash as 0 does, while -1 looks at the last character
    // only.
    EXPECT_EQ(path.findChar(L'\\', -5), 2);
    EXPECT_EQ(path.findChar(L'E', -1), 10);  // -1: the last character only
    EXPECT_EQ(path.findChar(L'Q'), -1);
    EXPECT_EQ(path.findLastChar(L'\\'), 6);
    // findLastChar looks at or before the start; a start past the end counts as the end.
    EXPECT_EQ(path.findLastChar(L'\\', 5), 2);
    EXPECT_EQ(path.findLastChar(L'C', -3), 0);
    EXPECT_EQ(path.findLastChar(L'\\', 99), 6);
    EXPECT_EQ(Text().findChar(L'a'), -1);
    EXPECT_EQ(Text().findLastChar(L'a'), -1);
}

TEST(StackString, FindText) {
    Text text(L"one two one");
    EXPECT_EQ(text.findText(L"one"), 0);
    EXPECT_EQ(text.findText(L"one", 1), 8);
    EXPECT_EQ(text.findText(L"twX", 0, 2), 4);
    EXPECT_EQ(text.findText(L"one", -1), -1);
    EXPECT_EQ(text.findText(L"one", -4), 0);
    // Unlike findLast, an empty text is not found here and gives -1.
    EXPECT_EQ(text.findText(L""), -1);
    EXPECT_EQ(text.findText(nullptr), -1);
    EXPECT_EQ(text.findText(L"three"), -1);
}

TEST(StackString, Substring) {
    Text text(L"C:\\DIR\\NAME.EXT");
    EXPECT_STREQ(text.substring(7).c_str(), L"NAME.EXT");
    EXPECT_STREQ(text.substring(3, 3).c_str(), L"DIR");
    EXPECT_STREQ(text.substring(11, 100).c_str(), L".EXT");
    // A start of -1, or at or past the end, gives the empty text; a length past the end stops at
    // the end.
    EXPECT_STREQ(text.substring(-1).c_str(), L"");
    EXPECT_STREQ(text.substring(16).c_str(), L"");
    EXPECT_STREQ(text.substring(15).c_str(), L"");
    EXPECT_STREQ(text.substring(2, 0).c_str(), L"");
}

TEST(StackString, ReplaceGrowsOrShrinksWithinTheText) {
    Text text(L"C:\\OLD\\NAME");
    text.replace(3, 3, L"NEWER");
    EXPECT_STREQ(text.c_str(), L"C:\\NEWER\\NAME");
    text.replace(3, 5, L"X");
    EXPECT_STREQ(text.c_str(), L"C:\\X\\NAME");
    text.replace(5, 4, L"");
    EXPECT_STREQ(text.c_str(), L"C:\\X\\");
    // Each range falls outside "C:\X\" (5 characters): a negative start or count, 3 + 4 past the
    // end, or a start of 6; none changes the text.
    for (auto range : {std::make_pair(-1, 1), std::make_pair(1, -1), std::make_pair(3, 4), std::make_pair(6, 0)}) {
        text.replace(range.first, range.second, L"?");
        EXPECT_STREQ(text.c_str(), L"C:\\X\\");
    }
    Text longer(std::wstring(500, L'a'));
    // The result has 519 characters, more than fit inline, so the replace moves the text to the
    // heap and keeps its tail.
    longer.replace(0, 1, std::wstring(20, L'b'));
    EXPECT_EQ(longer.str(), std::wstring(20, L'b') + std::wstring(499, L'a'));
}

TEST(StackString, AppendAndAssignForms) {
    Text text(L"C:");
    text.append(L"\\DIR");
    // Takes 5 characters from index 2, "\NAME"; each of the next four calls leaves the text
    // unchanged.
    text.append(L"xx\\NAMEyy", 2, 5);
    text.append(L"", 0);
    text.append(nullptr);
    text.append(L"abc", -1);
    text.append(L"abc", 4);
    EXPECT_STREQ(text.c_str(), L"C:\\DIR\\NAME");
    text.append(Text(L".EXT"));
    EXPECT_STREQ(text.c_str(), L"C:\\DIR\\NAME.EXT");
    // Appends 13 characters copied from the text's own buffer.
    text.append(text.c_str() + 2);  // a part of itself
    EXPECT_STREQ(text.c_str(), L"C:\\DIR\\NAME.EXT\\DIR\\NAME.EXT");

    // Unlike the constructor, assigning null keeps the old text.
    text.assign(static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(text.c_str(), L"C:\\DIR\\NAME.EXT\\DIR\\NAME.EXT");
    // The source lies inside the very text being overwritten.
    text.assign(text.c_str() + 15);
    EXPECT_STREQ(text.c_str(), L"\\DIR\\NAME.EXT");
    text.assign(std::wstring(L"std"));
    EXPECT_STREQ(text.c_str(), L"std");
    text.assign(Text(L"other"));
    EXPECT_STREQ(text.c_str(), L"other");
}

// Counts the hook's runs, as the path type that overrides it would see them.
class HookedText : public Text {
public:
    using Text::Text;
    void addLongPathPrefix() override { ++hookRuns; }
    int hookRuns = 0;
};

TEST(StackString, AppendAndAssignRunTheHookReplaceDoesNot) {
    HookedText text(L"abc");
    EXPECT_EQ(text.hookRuns, 0);
    text.append(L"d");
    text.append(Text(L"e"));
    text.assign(L"x");
    text.assign(std::wstring(L"y"));
    // The hook runs once after each append and assign, four in all, but not on construction, and
    // the replace below adds none.
    EXPECT_EQ(text.hookRuns, 4);
    text.replace(0, 1, L"z");
    EXPECT_EQ(text.hookRuns, 4);
}

TEST(StackString, CompareNoCaseFoldsAsciiOnly) {
    Text text(L"C:\\Program Files");
    EXPECT_EQ(text.compareNoCase(L"c:\\PROGRAM", 10), 0);
    // Only the first n characters are compared; at 11 the text's space meets the other's end and
    // gives 1. A null other gives -1.
    EXPECT_EQ(text.compareNoCase(L"c:\\PROGRAM", 11), 1);  // " " against the end of the other
    EXPECT_LT(text.compareNoCase(L"D:", 2), 0);
    EXPECT_GT(text.compareNoCase(L"A:", 2), 0);
    EXPECT_EQ(text.compareNoCase(nullptr, 2), -1);
    // '_' sorts before 'a' but after 'A', so the negative result shows the fold goes to lower
    // case.
    EXPECT_LT(Text(L"_").compareNoCase(L"A", 1), 0);  // compared in lower case, as the C library does
    // Non-ASCII letters are compared as they are, without folding.
    EXPECT_NE(Text(L"\x00e9").compareNoCase(L"\x00c9", 1), 0);
    // Both texts ending before n counts as equal.
    EXPECT_EQ(Text(L"ab").compareNoCase(L"AB", 10), 0);
}

TEST(StackString, ToUpperFoldsAsciiOnly) {
    Text text(L"c:\\donn\x00e9" L"es");
    text.toUpper();
    EXPECT_STREQ(text.c_str(), L"C:\\DONN\x00e9" L"ES");
}

}  // namespace
