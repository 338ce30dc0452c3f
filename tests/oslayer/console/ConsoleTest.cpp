// Formatted output as the system's console programs write it: Microsoft's wide format rules, UTF-8
// bytes on the standard output.
#include <gtest/gtest.h>

#include <cstdint>

#include "os/ConsoleOutput.h"
#include "support/StandardOutput.h"

namespace {

// What wprintf wrote, and the count it returned.
template <class Write>
std::pair<std::string, int> captured(Write write) {
    int count = 0;
    // Standard output is captured as bytes while wprintf runs, and the lambda keeps wprintf's
    // return value.
    std::string bytes = testsupport::captureStandardOutput([&] { count = write(); });
    return {bytes, count};
}

// Only the bytes are checked; the arguments are turned into text for the failure message.
#define EXPECT_PRINTS(expected, ...) \
    EXPECT_EQ(captured([&] { return os::wprintf(__VA_ARGS__); }).first, expected) << #__VA_ARGS__

// Under the wide runtime's rules, %s and %ws take wide strings while %hs and %S take narrow ones.
// %c takes a wide character written as UTF-8, so é becomes C3 A9. Null string pointers print
// "(null)", and the narrow byte E9 comes out as é in UTF-8.
TEST(Console, StringsAndCharactersFollowTheWideRuntimesRules) {
    EXPECT_PRINTS("wide|ws|narrow|S|ls", L"%s|%ws|%hs|%S|%ls", L"wide", L"ws", "narrow", "S", L"ls");
    EXPECT_PRINTS("\xC3\xA9xy", L"%c%hc%C", L'\u00E9', 'x', 'y');
    EXPECT_PRINTS("abc|    ab|ab    |", L"%.3s|%6s|%-6s|", L"abcdef", L"ab", L"ab");
    EXPECT_PRINTS("%|(null)|(null)", L"%%|%s|%hs", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr));
    EXPECT_PRINTS("\xC3\xA9t\xC3\xA9 \xE2\x98\x83", L"%hs %s", "\xE9t\xE9", L"\u2603");
}

// long is 32 bits as on Windows, so %ld of -1 and %lu of 0xFFFFFFFF fit; %I64d and %llu take 64
// bits; h and hh cut to 16 and 8 bits, so 0xFFFF printed with %hd gives -1.
TEST(Console, NumbersTakeWindowsSizes) {
    EXPECT_PRINTS("Code 0x431 [1073]", L"Code 0x%x [%d]", 1073, 1073);
    EXPECT_PRINTS("-5 4294967295 ff FF 10", L"%d %u %x %X %o", -5, 0xFFFFFFFFu, 255, 255, 8);
    EXPECT_PRINTS("-1 4294967295", L"%ld %lu", -1, 0xFFFFFFFFu);
    EXPECT_PRINTS("-1 1099511627776", L"%I64d %llu", std::int64_t{-1}, std::uint64_t{1} << 40);
    EXPECT_PRINTS("-1 65535 -1", L"%hd %hu %hhd", 0xFFFF, 0xFFFF, 0xFF);
    EXPECT_PRINTS("[   42|42   |00042|+42]", L"[%5d|%-5d|%05d|%+d]", 42, 42, 42, 42);
    // A width or precision given by a star is taken from the argument list, and a negative width
    // (-4) left-justifies.
    EXPECT_PRINTS("   7|xy|7   ", L"%*d|%.*s|%*d", 4, 7, 2, L"xyz", -4, 7);
}

// The unknown %q and a trailing lone % are copied as written, while the %d between them still uses
// its argument.
TEST(Console, AnUnknownConversionStaysAsWritten) { EXPECT_PRINTS("%q 1 %", L"%q %d %", 1); }

// The count is in characters, not bytes: "été 12\r\n" is 8 characters, although each é takes two
// bytes in UTF-8.
TEST(Console, ReturnsTheCharactersWritten) {
    EXPECT_EQ(captured([] { return os::wprintf(L"\u00E9t\u00E9 %d\r\n", 12); }).second, 8);
}

}  // namespace
