/*
 * Tests the layer's text conversions: UTF-16LE to bytes and into bounded buffers, UTF-8 both ways,
 * Latin-1, the Win32-style MultiByteToWideChar and WideCharToMultiByte with their counts and
 * last-error codes, and ASCII and simple Unicode case mapping and comparison. Expected wire bytes
 * are written as numbers through the `bytes` helper. Broken or out-of-range input is expected to
 * become U+FFFD rather than make a call fail. The long-text tests check that whole-string
 * conversion gives the same result as converting one character at a time, wherever a special
 * character stands.
 */
#include "os/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/Errors.h"

namespace {

// Values above 127 turn into negative chars when cast, but each keeps its low byte, which is all
// the comparisons look at.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(Utf16le, EncodesBmpAndSurrogatePairsLittleEndian) {
    std::wstring text = {L'A', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x1F600)};
    // U+1F600 becomes the pair D83D DE00, and each unit is stored low byte first, giving 3D D8 00
    // DE; the length counts UTF-16 units, 1+1+1+2 = 5.
    EXPECT_EQ(os::toUtf16le(text), bytes({0x41, 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(os::utf16Length(text), 5u);
}

TEST(Utf16le, StoresIntoABufferOnlyWhatFits) {
    const std::wstring text = {L'A', wchar_t(0x1F600), wchar_t(0xDC00)};
    // The trailing lone low surrogate is written as FD FF (U+FFFD), so the wire is 2+4+2 = 8
    // bytes.
    const std::string wire = bytes({0x41, 0, 0x3D, 0xD8, 0x00, 0xDE, 0xFD, 0xFF});
    unsigned char buffer[16] = {};
    // Every capacity short of the full 8 bytes must be refused outright, even one that would hold
    // the leading characters whole; no prefix is stored.
    for (std::size_t capacity = 0; capacity < wire.size(); ++capacity)
        EXPECT_EQ(os::storeUtf16le(text, buffer, capacity), os::TEXT_DOES_NOT_FIT) << capacity;
    // Exactly enough room and more than enough must both store the same 8 bytes and report that
    // count.
    for (std::size_t capacity : {wire.size(), sizeof buffer}) {
        ASSERT_EQ(os::storeUtf16le(text, buffer, capacity), wire.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), wire.size()), wire);
    }
    // Empty text fits in zero capacity and stores zero bytes; it does not report
    // TEXT_DOES_NOT_FIT.
    EXPECT_EQ(os::storeUtf16le(L"", buffer, 0), 0u);
}

TEST(Utf16le, RoundTripsAnyValidText) {
    // These are the edges of the valid ranges: the first and last supplementary code points and
    // the values just below and just above the surrogate block.
    std::wstring text = {L'x', wchar_t(0xFFFD), wchar_t(0x10000), wchar_t(0x10FFFF), wchar_t(0xD7FF), wchar_t(0xE000)};
    std::string wire = os::toUtf16le(text);
    EXPECT_EQ(os::fromUtf16le(wire.data(), wire.size()), text);
}

TEST(Utf16le, ReplacesBrokenInputByReplacementCharacter) {
    struct Case {
        std::string wire;
        std::wstring expected;
    } cases[] = {
        {bytes({0x3D, 0xD8, 0x41, 0}), {wchar_t(0xFFFD), L'A'}},  // high surrogate without its pair
        {bytes({0x00, 0xDE, 0x41, 0}), {wchar_t(0xFFFD), L'A'}},  // low surrogate alone
        {bytes({0x41, 0, 0x42}), {L'A', wchar_t(0xFFFD)}},        // odd trailing byte
        {bytes({0x3D, 0xD8}), {wchar_t(0xFFFD)}},                 // pair cut at the end
    };
    // Each bad unit, or the odd trailing byte, becomes one U+FFFD and decoding goes on with the
    // next unit, so a following 'A' survives.
    for (const Case& c : cases) EXPECT_EQ(os::fromUtf16le(c.wire.data(), c.wire.size()), c.expected);
}

TEST(Utf16le, NeverWritesLoneSurrogatesOrValuesBeyondUnicode) {
    // A lone high surrogate and a value above U+10FFFF each encode as one replacement, FD FF.
    std::wstring text = {wchar_t(0xD800), wchar_t(0x110000)};
    EXPECT_EQ(os::toUtf16le(text), bytes({0xFD, 0xFF, 0xFD, 0xFF}));
}

// Long texts are converted a block of characters at a time where a block allows it; whatever the
// position of a character that does not (non-ASCII, a surrogate, beyond the BMP, beyond Unicode,
// negative), a text converts as its characters do one by one.
TEST(LongTexts, ConvertAsTheirCharactersDoOneByOne) {
    // These sit on the edges of each UTF-8 length and of the surrogate block, with 0x110000 and -1
    // outside Unicode altogether.
    const wchar_t specials[] = {wchar_t(0x7F),   wchar_t(0x80),     wchar_t(0xE9),     wchar_t(0x7FF),
                                wchar_t(0xD7FF), wchar_t(0xD800),   wchar_t(0xDBFF),   wchar_t(0xDC00),
                                wchar_t(0xDFFF), wchar_t(0xE000),   wchar_t(0xFFFF),   wchar_t(0x10000),
                                wchar_t(0x1F600), wchar_t(0x10FFFF), wchar_t(0x110000), wchar_t(-1)};
    for (wchar_t special : specials) {
        // Putting the special character at each of 11 positions places it before, inside and after
        // any block the converters take.
        for (std::size_t at = 0; at < 11; ++at) {
            std::wstring text(11, L'a');
            text[at] = special;
            std::string utf8, utf16;
            // The reference result is built one character at a time, so no block path can be taken
            // for it.
            for (wchar_t c : text) {
                os::appendUtf8(utf8, std::wstring(1, c));
                utf16 += os::toUtf16le(std::wstring(1, c));
            }
            // A non-empty prefix checks that appending keeps what the buffer already holds on the
            // block path as well.
            std::string appended = "x";
            os::appendUtf8(appended, text);
            EXPECT_EQ(appended, "x" + utf8) << std::hex << special << " at " << at;
            unsigned char stored[64] = {};
            // 64 bytes are always enough, since at most 11 characters of two units each take 44
            // bytes.
            ASSERT_EQ(os::storeUtf16le(text, stored, sizeof stored), utf16.size()) << std::hex << special << " at " << at;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored), utf16.size()), utf16);
        }
    }
}

// Units read a block at a time: a lone or paired surrogate anywhere in a long text is read as it is
// alone.
TEST(LongTexts, ReadSurrogatesWhereverTheyStand) {
    const std::wstring smiley(1, wchar_t(0x1F600));
    for (std::size_t at = 0; at < 11; ++at) {
        std::string wire = os::toUtf16le(std::wstring(11, L'b'));
        std::string withPair = wire;
        // Swapping one 'b' unit (two bytes) for the pair's four bytes lengthens the wire by one
        // unit, while the expected text holds the single code point at the same index.
        withPair.replace(2 * at, 2, os::toUtf16le(smiley));
        std::wstring expected(11, L'b');
        expected.replace(at, 1, smiley);
        EXPECT_EQ(os::fromUtf16le(withPair.data(), withPair.size()), expected) << at;
        // A lone high surrogate and a lone low surrogate are each put in place of one 'b' as
        // little-endian bytes; each must give one U+FFFD without disturbing the neighbouring
        // characters.
        for (int lone : {0xD83D, 0xDE00}) {
            std::string withLone = wire;
            withLone[2 * at] = static_cast<char>(lone & 0xFF);
            withLone[2 * at + 1] = static_cast<char>(lone >> 8);
            std::wstring replaced(11, L'b');
            replaced[at] = wchar_t(0xFFFD);
            EXPECT_EQ(os::fromUtf16le(withLone.data(), withLone.size()), replaced) << std::hex << lone << " at " << at;
        }
    }
}

TEST(Latin1, MapsEveryByteToTheCharacterOfTheSameValue) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::wstring wide = os::latin1ToWide(all);
    ASSERT_EQ(wide.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(wide[b], wchar_t(b));
    std::string back;
    // Every character of the widened text is at most 255, so narrowing it back must succeed and
    // give the same 256 bytes.
    ASSERT_TRUE(os::wideToLatin1(wide, back));
    EXPECT_EQ(back, all);
}

TEST(Latin1, RefusesCharactersAbove255AndLeavesOutputEmpty) {
    // The output is filled beforehand to show that a refusal clears it rather than keeping old
    // content or a partial conversion.
    std::string out = "previous";
    EXPECT_FALSE(os::wideToLatin1(std::wstring{L'a', wchar_t(0x100)}, out));
    EXPECT_TRUE(out.empty());
}

TEST(Utf8, EncodesEachLength) {
    std::wstring text = {L'a', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x1F600)};
    // One character of each UTF-8 length, from 1 to 4 bytes.
    std::string utf8 = bytes({0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80});
    EXPECT_EQ(os::wideToUtf8(text), utf8);
    EXPECT_EQ(os::utf8ToWide(utf8), text);
}

TEST(Utf8, AppendsToWhatTheBufferHolds) {
    const std::wstring text = {L'a', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x1F600), wchar_t(0xD800)};
    std::string buffer = "kept:";
    os::appendUtf8(buffer, text);
    EXPECT_EQ(buffer, "kept:" + os::wideToUtf8(text));
    // The lone D800 is appended as EF BF BD; "kept:" plus 10 plus 3 bytes makes the 18 that
    // appending empty text must leave unchanged.
    EXPECT_EQ(buffer, "kept:" + bytes({0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xEF, 0xBF, 0xBD}));
    os::appendUtf8(buffer, L"");
    EXPECT_EQ(buffer.size(), 18u);
}

TEST(Utf8, ReplacesIllFormedSequencesWithoutLosingWhatFollows) {
    const wchar_t R = 0xFFFD;
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring expected;
    } cases[] = {
        {"stray continuation", bytes({0x80, 0x41}), {R, L'A'}},
        {"truncated sequence", bytes({0xE2, 0x82, 0x41}), {R, L'A'}},
        {"overlong slash", bytes({0xC0, 0xAF}), {R, R}},
        {"overlong three-byte", bytes({0xE0, 0x80, 0xAF}), {R, R, R}},
        {"encoded surrogate", bytes({0xED, 0xA0, 0x80}), {R, R, R}},
        {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), {R, R, R, R}},
        {"cut at the end", bytes({0x41, 0xF0, 0x9F}), {L'A', R}},
        {"invalid byte", bytes({0xFF}), {R}},
    };
    // The counts show the rule: a well-begun but truncated sequence (E2 82, then A) gives one
    // replacement, while a sequence that is invalid from its second byte (overlong, surrogate,
    // beyond U+10FFFF) gives one replacement per byte.
    for (const Case& c : cases) EXPECT_EQ(os::utf8ToWide(c.utf8), c.expected) << c.what;
}

TEST(Utf8, WritesLoneSurrogatesAsReplacementCharacter) {
    EXPECT_EQ(os::wideToUtf8(std::wstring{wchar_t(0xDC00)}), bytes({0xEF, 0xBF, 0xBD}));
}

TEST(MultiByteToWideChar, CountsAndConvertsAsWin32) {
    const char* text = "h\xC3\xA9llo";  // 6 bytes, 5 characters
    // With an explicit count of 6, no terminator is read and 5 characters come out; with -1 the
    // input is read up to and including its NUL, which counts as the sixth.
    EXPECT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0, text, 6, nullptr, 0), 5);
    EXPECT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0, text, -1, nullptr, 0), 6);  // with terminator

    wchar_t buffer[8] = {};
    // The returned count includes the terminator, and that terminator is where
    // std::wstring(buffer) stops.
    ASSERT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0, text, -1, buffer, 8), 6);
    EXPECT_EQ(std::wstring(buffer), (std::wstring{L'h', wchar_t(0xE9), L'l', L'l', L'o'}));
}

TEST(MultiByteToWideChar, FailsOnSmallBufferAndBadArguments) {
    wchar_t buffer[2];
    // The last error is cleared first so that the check sees only the value this call sets.
    os::SetLastError(0);
    // Three characters do not fit in two slots; the call returns 0 rather than truncating.
    EXPECT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0, "abc", 3, buffer, 2), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);

    struct Case {
        unsigned codePage;
        unsigned flags;
        const char* source;
        int count;
    } cases[] = {{1252, 0, "a", 1}, {os::CP_UTF8, 8, "a", 1}, {os::CP_UTF8, 0, nullptr, 1}, {os::CP_UTF8, 0, "a", 0}};
    for (const Case& c : cases) {
        os::SetLastError(0);
        EXPECT_EQ(os::MultiByteToWideChar(c.codePage, c.flags, c.source, c.count, buffer, 2), 0);
        EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    }
}

TEST(WideCharToMultiByte, CountsBytesAndRefusesDefaultCharacter) {
    const wchar_t text[] = {L'a', wchar_t(0x20AC), 0};
    // A count of 2 leaves out the terminator: 1 byte for 'a' plus 3 for U+20AC makes 4, and -1
    // adds the NUL for 5.
    EXPECT_EQ(os::WideCharToMultiByte(os::CP_UTF8, 0, text, 2, nullptr, 0, nullptr, nullptr), 4);
    char buffer[8] = {};
    ASSERT_EQ(os::WideCharToMultiByte(os::CP_UTF8, 0, text, -1, buffer, 8, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(buffer), "a\xE2\x82\xAC");

    os::BOOL usedDefault = 0;
    os::SetLastError(0);
    // Asking for usedDefault with CP_UTF8 is refused even though the buffer is large enough.
    EXPECT_EQ(os::WideCharToMultiByte(os::CP_UTF8, 0, text, 2, buffer, 8, nullptr, &usedDefault), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    os::SetLastError(0);
    // Three bytes cannot hold the 4 that the text needs.
    EXPECT_EQ(os::WideCharToMultiByte(os::CP_UTF8, 0, text, 2, buffer, 3, nullptr, nullptr), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
}

TEST(CaseMapping, AsciiFoldsOnlyAsciiLetters) {
    EXPECT_EQ(os::upperAscii(L'a'), L'A');
    EXPECT_EQ(os::upperAscii(L'z'), L'Z');
    // '{' follows 'z' directly, and é lies outside ASCII; both must come back unchanged.
    EXPECT_EQ(os::upperAscii(L'{'), L'{');
    EXPECT_EQ(os::upperAscii(wchar_t(0xE9)), wchar_t(0xE9));
    EXPECT_EQ(os::lowerAscii(L'Q'), L'q');
    EXPECT_EQ(os::lowerAscii(wchar_t(0xC9)), wchar_t(0xC9));
}

TEST(CaseMapping, UnicodeUsesSimpleCaseMapping) {
    struct Case {
        wchar_t lower, upper;
    } cases[] = {{L'a', L'A'}, {0xE9, 0xC9}, {0xFF, 0x178}, {0x3C3, 0x3A3}, {0x10428, 0x10400}};
    for (const Case& c : cases) {
        EXPECT_EQ(os::upperUnicode(c.lower), c.upper) << std::hex << unsigned(c.lower);
        EXPECT_EQ(os::lowerUnicode(c.upper), c.lower) << std::hex << unsigned(c.upper);
    }
    // Simple mapping: the sharp s has no single upper-case letter and stays as it is.
    EXPECT_EQ(os::upperUnicode(wchar_t(0xDF)), wchar_t(0xDF));
    // The whole-string forms map each character, so separators and spaces stay as they are while é
    // becomes É.
    EXPECT_EQ(os::toUpperUnicode(L"c:\\program files\\\x00e9t\x00e9"), L"C:\\PROGRAM FILES\\\x00c9T\x00c9");
    EXPECT_EQ(os::toLowerUnicode(L"DRIVE_C\\\x00c9"), L"drive_c\\\x00e9");
}

TEST(CaseMapping, ComparesNamesWithoutRegardToCase) {
    EXPECT_TRUE(os::equalsNoCase(L"Documents and Settings", L"DOCUMENTS AND SETTINGS"));
    EXPECT_TRUE(os::equalsNoCase(L"\x00e9t\x00e9", L"\x00c9T\x00c9"));
    EXPECT_FALSE(os::equalsNoCase(L"abc", L"abd"));
    EXPECT_FALSE(os::equalsNoCase(L"abc", L"ab"));
    EXPECT_EQ(os::compareNoCase(L"abc", L"ABC"), 0);
    // "ab" is a prefix of "abc" without regard to case, so it sorts first; comparing raw units,
    // 'a' (0x61) would sort after 'B' (0x42), but folded it sorts before.
    EXPECT_LT(os::compareNoCase(L"ab", L"ABC"), 0);
    EXPECT_GT(os::compareNoCase(L"b", L"A"), 0);
    EXPECT_LT(os::compareNoCase(L"a", L"B"), 0);
}

}  // namespace
