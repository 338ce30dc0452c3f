/*
 * Checks the system string helpers that fill a StackStringTempl: environment expansion and the
 * current directory. Short results stay in the inline buffer. Long ones grow the string once,
 * which isInline() and capacity() show. The counts returned differ between the two helpers.
 */
#include "utility/SystemStrings.h"

#include <gtest/gtest.h>

#include "os/System.h"
#include "support/TemporaryMachine.h"

namespace {

TEST(SystemStrings, ExpandGrowsOnceForALongValue) {
    const std::wstring value(700, L'v');
    ASSERT_TRUE(os::SetEnvironmentVariableW(L"KWZ_LONG", value.c_str()));
    vq::StackStringTempl<> out(L"previous text");
    // The lower-case %kwz_long% finds KWZ_LONG. The result has 700 + 2 = 702 characters, and the
    // 703 returned also counts the terminating null.
    EXPECT_EQ(vq::expandEnvironmentStrings(L"%kwz_long%\\x", out), 703u);
    EXPECT_EQ(out.str(), value + L"\\x");
    // The string grows once, to the 703 needed plus 256 spare.
    EXPECT_EQ(out.capacity(), 703 + 256);
    os::SetEnvironmentVariableW(L"KWZ_LONG", nullptr);
}

TEST(SystemStrings, ExpandOfAShortTextStaysInline) {
    ASSERT_TRUE(os::SetEnvironmentVariableW(L"KWZ_SHORT", L"C:\\KWZ"));
    vq::StackStringTempl<> out;
    // "C:\KWZ\TPN" has 10 characters, and 11 is returned, again counting the null.
    EXPECT_EQ(vq::expandEnvironmentStrings(L"%KWZ_SHORT%\\TPN", out), 11u);
    EXPECT_STREQ(out.c_str(), L"C:\\KWZ\\TPN");
    EXPECT_TRUE(out.isInline());
    os::SetEnvironmentVariableW(L"KWZ_SHORT", nullptr);
}

TEST(SystemStrings, FailedExpansionLeavesTheTextEmpty) {
    vq::StackStringTempl<> out(L"previous");
    // A null source returns 0 and empties out, clearing its previous text.
    EXPECT_EQ(vq::expandEnvironmentStrings(nullptr, out), 0u);
    EXPECT_STREQ(out.c_str(), L"");
}

TEST(SystemStrings, CurrentDirectoryShortAndLong) {
    testsupport::TemporaryMachine machine;
    const std::string longName(200, 'd');
    // Three 200-character folders make a current directory of 3 + 3 × 200 + 2 = 605 characters,
    // enough to leave the inline buffer.
    const std::string deep = "drive_c/" + longName + "/" + longName + "/" + longName;
    machine.createFolder(deep);

    ASSERT_TRUE(os::SetCurrentDirectoryW(L"C:\\"));
    vq::StackStringTempl<> out;
    // Unlike expansion, this count excludes the null: "C:\" gives 3.
    EXPECT_EQ(vq::getCurrentDirectory(out), 3u);
    EXPECT_STREQ(out.c_str(), L"C:\\");

    const std::wstring wideName(200, L'd');
    const std::wstring expected = L"C:\\" + wideName + L"\\" + wideName + L"\\" + wideName;
    ASSERT_TRUE(os::SetCurrentDirectoryW(expected.c_str()));
    EXPECT_EQ(vq::getCurrentDirectory(out), expected.size());
    EXPECT_EQ(out.str(), expected);
    EXPECT_FALSE(out.isInline());
}

}  // namespace
