/*
 * Pins FileName's long-path rule. A drive-absolute path of 248 or more characters gains the "\\?\"
 * prefix, and a UNC path of that length gains "\\?\UNC\" in place of its two leading backslashes.
 * Relative, drive-relative, already prefixed, device and rooted paths stay as given, whatever
 * their length. The rule applies on construction, assignment and append, the prefix appears at
 * most once, and replace leaves the text without it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/FileName.h"

namespace {

using vq::FileName;
using vq::StackStringTempl;

// A path of exactly `length` characters that begins with `start`.
std::wstring pathOf(const std::wstring& start, int length) {
    // pathOf pads with 'a' and puts a backslash wherever the current size leaves 9 when divided by
    // 10. For example, pathOf("C:\\", 12) grows "C:\" by six 'a', one '\' and two 'a' to give
    // "C:\aaaaaa\aa". The substr also cuts a start that is longer than length.
    std::wstring path = start;
    while (static_cast<int>(path.size()) < length) path += (path.size() % 10 == 9) ? L'\\' : L'a';
    return path.substr(0, static_cast<std::size_t>(length));
}

TEST(FileName, LongPathRule) {
    struct Case {
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {pathOf(L"C:\\", 247), pathOf(L"C:\\", 247)},
        {pathOf(L"C:\\", 248), L"\\\\?\\" + pathOf(L"C:\\", 248)},
        {pathOf(L"d:\\", 300), L"\\\\?\\" + pathOf(L"d:\\", 300)},
        {pathOf(L"DIR\\", 300), pathOf(L"DIR\\", 300)},
        {pathOf(L"C:DIR\\", 300), pathOf(L"C:DIR\\", 300)},
        {pathOf(L"\\\\?\\C:\\", 300), pathOf(L"\\\\?\\C:\\", 300)},
        {pathOf(L"\\\\server\\share\\", 300), L"\\\\?\\UNC\\" + pathOf(L"\\\\server\\share\\", 300).substr(2)},
        {pathOf(L"\\\\.\\pipe\\", 300), pathOf(L"\\\\.\\pipe\\", 300)},
        {pathOf(L"\\DIR\\", 300), pathOf(L"\\DIR\\", 300)},
        {L"", L""},
    };
    for (const Case& c : cases) {
        // Each case goes through both the wchar_t pointer and the StackStringTempl constructor. A
        // failure shows the length and the first 12 characters.
        EXPECT_EQ(FileName(c.path.c_str()).str(), c.expected) << c.path.size() << L" " << c.path.substr(0, 12);
        EXPECT_EQ(FileName(StackStringTempl<>(c.path)).str(), c.expected) << c.path.size();
    }
}

TEST(FileName, AppendingPastTheThresholdAddsThePrefixOnceAndReplacingDoesNot) {
    FileName path(pathOf(L"C:\\", 247).c_str());
    // 247 characters is one below the threshold, so there is no prefix yet.
    EXPECT_EQ(path.length(), 247);
    // One appended character brings the path to 248, and the prefix is added.
    path.append(L"x");
    EXPECT_EQ(path.str(), L"\\\\?\\" + pathOf(L"C:\\", 247) + L"x");
    // Further appends keep the single prefix already there.
    path.append(L"\\more");
    path.append(StackStringTempl<>(L"\\and more"));
    EXPECT_EQ(path.str(), L"\\\\?\\" + pathOf(L"C:\\", 247) + L"x\\more\\and more");

    FileName replaced(pathOf(L"C:\\", 247).c_str());
    // Inserting 5 characters at index 10 makes 252 characters, yet findText finds no prefix:
    // replace does not apply the rule.
    replaced.replace(10, 0, L"grown");
    EXPECT_EQ(replaced.length(), 252);
    EXPECT_EQ(replaced.findText(L"\\\\?\\"), -1);
}

TEST(FileName, AssignmentsApplyTheRule) {
    FileName path;
    path.assign(pathOf(L"C:\\", 260).c_str());
    EXPECT_EQ(path.str(), L"\\\\?\\" + pathOf(L"C:\\", 260));
    // Assigning a short path drops the prefix, so the rule is applied again on each assignment.
    path.assign(std::wstring(L"C:\\short"));
    EXPECT_EQ(path.str(), L"C:\\short");
    path.assign(StackStringTempl<>(pathOf(L"\\\\host\\share\\", 250)));
    EXPECT_EQ(path.str(), L"\\\\?\\UNC\\" + pathOf(L"\\\\host\\share\\", 250).substr(2));

    FileName copy;
    copy = FileName(pathOf(L"C:\\", 250).c_str());
    EXPECT_EQ(copy.str(), L"\\\\?\\" + pathOf(L"C:\\", 250));
    FileName again(copy);
    again.append(L"\\tail");
    // Searching from index 1 finds nothing, so the only prefix is the one at index 0, even after
    // copying and appending.
    EXPECT_EQ(again.findText(L"\\\\?\\", 1), -1) << "never a second prefix";
}

}  // namespace
