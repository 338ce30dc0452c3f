// How the manager reads a service's image path: the program, and the arguments it is given.
#include <gtest/gtest.h>

#include "machine-core/ImagePath.h"
#include "os/Text.h"

namespace {

using os::daemon::parseImagePath;
using os::daemon::splitArguments;

TEST(ImagePath, AQuotedProgramTakesTheRestAsArguments) {
    // The quoted program ends at its closing quote, and the rest is split as arguments, giving one
    // argument.
    auto command = parseImagePath(L"\"C:\\Program Files\\KWZ\\KWZTPNAgent.exe\" KWZTPNAgent");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->program, L"C:\\Program Files\\KWZ\\KWZTPNAgent.exe");
    EXPECT_EQ(command->arguments, std::vector<std::wstring>{L"KWZTPNAgent"});
}

TEST(ImagePath, AnUnquotedPathIsTheProgramBlanksAndAll) {
    // Without a quote the trimmed text as a whole is the program, so the blank inside Program
    // Files stays part of the path.
    auto command = parseImagePath(L"  C:\\Program Files\\KWZ\\KWZTPNWatcher.exe ");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->program, L"C:\\Program Files\\KWZ\\KWZTPNWatcher.exe");
    EXPECT_TRUE(command->arguments.empty());
}

TEST(ImagePath, EmptyPathsAndOpenQuotesNameNoProgram) {
    // Empty or blank text, an unclosed quote and an empty quoted program all give no value.
    for (const wchar_t* path : {L"", L"   ", L"\"C:\\x.exe", L"\"\" args"})
        EXPECT_FALSE(parseImagePath(path).has_value()) << os::wideToUtf8(path);
}

TEST(ImagePath, ArgumentsSplitAsTheRuntimeSplitsThem) {
    const std::pair<std::wstring, std::vector<std::wstring>> cases[] = {
        {L"", {}},
        {L"  a \t b  ", {L"a", L"b"}},
        {L"\"two words\" x", {L"two words", L"x"}},
        {L"a\"b c\"d", {L"ab cd"}},
        {L"\"\"", {L""}},
        {L"C:\\dir\\ \\\\\"quoted\"", {L"C:\\dir\\", L"\\quoted"}},
        {L"say\\\"hi\\\"", {L"say\"hi\""}},
        {L"tail\\\\", {L"tail\\\\"}},
        {L"\"open quote", {L"open quote"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(splitArguments(text), expected) << os::wideToUtf8(text);
}

}  // namespace
