/*
 * Checks how a path splits into the start of its file name, its file name part and its directory
 * part, and how forward slashes become backslashes and pieces are joined. The cases pin the edge
 * forms: a bare drive, a drive-relative name, a trailing separator (the name part is "\" itself),
 * server-only and server-plus-share paths, and empty input.
 */
#include <gtest/gtest.h>

#include "platform/PathParts.h"

namespace {

using vq::StackStringTempl;

TEST(PathParts, FileNameAndDirectory) {
    struct Case {
        const wchar_t* path;
        int start;
        const wchar_t* name;
        const wchar_t* directory;
    } cases[] = {
        {L"C:\\DIR\\NAME.EXT", 7, L"NAME.EXT", L"C:\\DIR"},
        {L"\\NAME", 1, L"NAME", L"\\"},
        {L"NAME", 0, L"NAME", L""},
        {L"C:", 2, L"", L"C:"},
        {L"C:NAME", 0, L"C:NAME", L""},
        {L"C:\\DIR\\", 6, L"\\", L"C:\\DIR"},
        {L"C:\\prog.exe", 3, L"prog.exe", L"C:"},
        {L"\\\\server", 0, L"\\\\server", L""},
        {L"\\\\server\\share", 9, L"share", L"\\\\server"},
        {L"", 0, L"", L""},
    };
    for (const auto& c : cases) {
        StackStringTempl<> path(c.path);
        // For "C:\DIR\" the start is 6, the trailing backslash itself, not past it. For "C:" it is
        // 2, the end of the string.
        EXPECT_EQ(vq::findFileNameStart(path), c.start) << c.path;
        EXPECT_EQ(vq::getFileNamePart(path).str(), c.name) << c.path;
        EXPECT_EQ(vq::getDirectoryPart(path).str(), c.directory) << c.path;
    }
}

TEST(PathParts, BackslashesAndJoining) {
    EXPECT_EQ(vq::toBackslashes(StackStringTempl<>(L"C:/A/B")).str(), L"C:\\A\\B");
    EXPECT_EQ(vq::toBackslashes(StackStringTempl<>(L"/")).str(), L"\\");
    EXPECT_EQ(vq::concat(StackStringTempl<>(L"C:\\A"), StackStringTempl<>(L"\\B")).str(), L"C:\\A\\B");
    EXPECT_EQ(vq::concat(L"C:\\A", StackStringTempl<>(L"\\B")), L"C:\\A\\B");
    // A null first piece is taken as empty, so only the second piece is returned.
    EXPECT_EQ(vq::concat(nullptr, StackStringTempl<>(L"B")), L"B");
}

}  // namespace
