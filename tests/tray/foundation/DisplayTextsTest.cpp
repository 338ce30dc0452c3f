/*
 * Tests the small text helpers of DisplayTexts, first with the sample message library loaded and
 * then without it.
 */
#include "foundation/DisplayTexts.h"

#include <gtest/gtest.h>

#include "tray/foundation/SampleTexts.h"

namespace {

TEST(DisplayTexts, EachFunctionGivesItsTextOrItsFallback) {
    traytest::SampleTexts texts;
    // An empty alias falls back to the name.
    EXPECT_EQ(tray::textOrFallback(L"", L""), L"");
    EXPECT_EQ(tray::textOrFallback(L"", L"name"), L"name");
    EXPECT_EQ(tray::textOrFallback(L"alias", L"name"), L"alias");

    // The first argument goes in parentheses after the second, and an empty first argument leaves
    // the base as it is.
    EXPECT_EQ(tray::appendTextInParentheses(L"text", L""), L"(text)");
    EXPECT_EQ(tray::appendTextInParentheses(L"", L"base"), L"base");
    EXPECT_EQ(tray::appendTextInParentheses(L"text", L"base"), L"base(text)");

    EXPECT_EQ(tray::formatTextWithFallback(L"alias", L"name"), L"alias (name)");
    EXPECT_EQ(tray::formatTextWithFallback(L"", L"name"), L"name");

    // The part after the last backslash comes back, so a path that ends in one gives empty text.
    EXPECT_EQ(tray::fileNameOrEmpty(L""), L"");
    EXPECT_EQ(tray::fileNameOrEmpty(L"C:\\dir\\"), L"");
    EXPECT_EQ(tray::fileNameOrEmpty(L"prog.exe"), L"prog.exe");
    EXPECT_EQ(tray::fileNameOrEmpty(L"C:\\dir\\prog.exe"), L"prog.exe");
}

TEST(DisplayTexts, AnEmptyTextNeedsNoMessageLibrary) {
    // Without a library every message lookup fails; the fallback comes back all the same.
    EXPECT_EQ(tray::formatTextWithFallback(L"", L"name"), L"name");
    // With no library, a non-empty alias does not give the formatted pair, so only the empty-alias
    // path is free of the messages.
    EXPECT_NE(tray::formatTextWithFallback(L"alias", L"name"), L"alias (name)");
}

}  // namespace
