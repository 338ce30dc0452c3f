/*
 * These tests check how log records are filtered and named. passesLogFilter is tried against the
 * standard mask and against hand-made masks. appendLogBitNames turns a record's bits into names
 * joined by "|". A last test checks the size and order of the name table.
 */
#include <gtest/gtest.h>

#include <string>

#include "utility/LogLevels.h"

namespace {

using vq::LOG_STANDARD_ALL_COMPONENTS;

TEST(LoggerFilter, FixedFilterPassesStandardLevelsAndAlwaysAndDropsFineToFinest) {
    struct Case {
        std::uint32_t level, category;
        bool passes;
    };
    // Under the standard mask, INFO, WARNING, SEVERE and ALWAYS pass and FINE to FINEST are
    // dropped, even when a category bit such as UI_COMM comes with them.
    for (const Case& c : {Case{0x1, 0, true},           // INFO
                          Case{0x2, 0, true},           // WARNING
                          Case{0x4, 0, true},           // SEVERE
                          Case{0x8, 0, false},          // FINE
                          Case{0x10, 0, false},         // FINER
                          Case{0x20, 0, false},         // FINEST
                          Case{0x40, 0, true},          // ALWAYS
                          Case{0x60, 0xFFFFFFFF, true}, // ALWAYS whatever else it carries
                          Case{0x80002, 0, true},       // WARNING with UI_COMM
                          Case{0x80008, 0, false},      // FINE with UI_COMM
                          Case{0x80020, 0, false},      // FINEST with UI_COMM
                          Case{0, 0, true},             // no bits: BLANK is in the filter
                          Case{0x8000000, 0, true},     // LONG_PATH alone
                          Case{0x80, 1, true}}) {       // categories in both words
        // Each failure is labelled with its level and category in hex.
        SCOPED_TRACE(testing::Message() << std::hex << c.level << "/" << c.category);
        EXPECT_EQ(vq::passesLogFilter(c.level, c.category, LOG_STANDARD_ALL_COMPONENTS), c.passes);
    }
}

TEST(LoggerFilter, RecordsWithoutCategoryNeedBlankUnlessTheyShareAStandardLevel) {
    const vq::LogMask finestOnly{0x20, 0};
    // A record with no category fails a mask holding only its level bit, and passes once BLANK is
    // added.
    EXPECT_FALSE(vq::passesLogFilter(0x20, 0, finestOnly));
    EXPECT_TRUE(vq::passesLogFilter(0x20, 0, vq::LogMask{0x20 | vq::LOG_BLANK, 0}));
    // 0x21 passes a mask of 0x1 because it shares the INFO bit. 0x80001 fails it because its
    // UI_COMM bit is not in the mask.
    EXPECT_TRUE(vq::passesLogFilter(0x21, 0, vq::LogMask{0x1, 0}));  // shares INFO
    EXPECT_FALSE(vq::passesLogFilter(0x80001, 0, vq::LogMask{0x1, 0}));  // a category it lacks
    EXPECT_FALSE(vq::passesLogFilter(0x8000000, 0, vq::LOG_EVERY));  // EVERY leaves out LONG_PATH
    EXPECT_TRUE(vq::passesLogFilter(0x20, 0, vq::LOG_EVERY));
}

TEST(LoggerFilter, NamesTheBitsOfARecord) {
    struct Case {
        std::uint32_t level, category;
        const wchar_t* names;
    };
    // Names come out from the lowest bit up. Names of combined masks such as STANDARD and ALL are
    // added when all their bits are present, as 0x87 and 0x3F show.
    for (const Case& c : {Case{0x1, 0, L"INFO"}, Case{0x2, 0, L"WARNING"}, Case{0x4, 0, L"SEVERE"},
                          Case{0x20, 0, L"FINEST"}, Case{0, 0, L""}, Case{0x80002, 0, L"WARNING|UI_COMM"},
                          Case{0x87, 0, L"INFO|WARNING|SEVERE|STANDARD|NODE"},
                          Case{0x3F, 0, L"INFO|WARNING|SEVERE|STANDARD|FINE|FINER|FINEST|ALL"},
                          Case{0x10000000, 0, L"EXT_EVENTS"}}) {
        // The names are appended after existing text. A record with no bits adds nothing.
        std::wstring text = L"names:";
        vq::appendLogBitNames(text, c.level, c.category);
        EXPECT_EQ(text, std::wstring(L"names:") + c.names);
    }
}

TEST(LoggerFilter, NameTableIsOrderedByTheWideMaskWithTheCategoryWordHigh) {
    // The table has 34 entries keyed by a 64-bit mask. The category word sits in the upper 32
    // bits, so NONE has the smallest key and ALL_COMPONENTS the largest.
    const auto& names = vq::LogLevelNames();
    EXPECT_EQ(names.size(), 34u);
    EXPECT_EQ(names.begin()->second, L"NONE");
    EXPECT_EQ(names.rbegin()->second, L"ALL_COMPONENTS");
    EXPECT_EQ(names.at(0xFFFFFFFFF35F7FFFull), L"EVERY");
}

}  // namespace
