/*
 * Tests the environment calls. Names match without regard to case, while the host environment
 * keeps the first spelling and stores values as UTF-8. Get and Expand report sizes as Win32 does,
 * and a null value removes a variable. The fixture sets one long and one empty variable before
 * each test and removes both afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/Errors.h"
#include "os/System.h"

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[256];
    os::DWORD n = os::GetEnvironmentVariableW(name, buffer, 256);
    // A result of 256 or more is the size needed, not a length, so it is read as no value.
    return n == 0 || n >= 256 ? L"<none>" : std::wstring(buffer, n);
}

std::wstring expand(const wchar_t* source) {
    // A call with no buffer returns the size needed, terminator included. The second call must
    // return that same count once the buffer fits.
    os::DWORD needed = os::ExpandEnvironmentStringsW(source, nullptr, 0);
    std::vector<wchar_t> buffer(needed);
    EXPECT_EQ(os::ExpandEnvironmentStringsW(source, buffer.data(), needed), needed);
    return std::wstring(buffer.data());
}

class Environment : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(os::SetEnvironmentVariableW(L"KwzProgram", L"C:\\Program Files\\KWZ"));
        ASSERT_TRUE(os::SetEnvironmentVariableW(L"KWZ_EMPTY", L""));
    }
    void TearDown() override {
        os::SetEnvironmentVariableW(L"KwzProgram", nullptr);
        os::SetEnvironmentVariableW(L"KWZ_EMPTY", nullptr);
    }
};

TEST_F(Environment, NamesCompareWithoutRegardToCase) {
    EXPECT_EQ(variable(L"KWZPROGRAM"), L"C:\\Program Files\\KWZ");
    // Setting with another spelling updates the existing variable rather than adding a second one.
    ASSERT_TRUE(os::SetEnvironmentVariableW(L"kwzprogram", L"D:\\x"));
    EXPECT_EQ(variable(L"KwzProgram"), L"D:\\x");
    EXPECT_STREQ(std::getenv("KwzProgram"), "D:\\x");  // the host keeps the first spelling
    EXPECT_EQ(std::getenv("kwzprogram"), nullptr);
}

TEST_F(Environment, ValuesAreUtf8OnTheHost) {
    ASSERT_TRUE(os::SetEnvironmentVariableW(L"KwzProgram", L"C:\\Donn\x00e9" L"es"));
    // U+00E9 takes two bytes in UTF-8.
    EXPECT_STREQ(std::getenv("KwzProgram"), "C:\\Donn\xC3\xA9" "es");
    EXPECT_EQ(variable(L"KwzProgram"), L"C:\\Donn\x00e9" L"es");
}

TEST_F(Environment, GetReportsSizesAsWin32) {
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    // "C:\Program Files\KWZ" is 20 characters.
    EXPECT_EQ(os::GetEnvironmentVariableW(L"KwzProgram", small, 4), 21u);  // with terminator
    EXPECT_EQ(small[0], L'x');
    wchar_t exact[21];
    EXPECT_EQ(os::GetEnvironmentVariableW(L"KwzProgram", exact, 21), 20u);  // without terminator

    // Both an empty value and a missing variable return 0. Setting a nonzero error first shows
    // that only the empty value clears it, which is how the two cases are told apart.
    os::SetLastError(123);
    EXPECT_EQ(os::GetEnvironmentVariableW(L"KWZ_EMPTY", exact, 21), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
    EXPECT_EQ(os::GetEnvironmentVariableW(L"KWZ_MISSING", exact, 21), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(Environment, NullValueRemovesTheVariable) {
    ASSERT_TRUE(os::SetEnvironmentVariableW(L"KWZPROGRAM", nullptr));
    EXPECT_EQ(variable(L"KwzProgram"), L"<none>");
    EXPECT_EQ(std::getenv("KwzProgram"), nullptr);
    // Removing a variable that is already gone still succeeds.
    EXPECT_TRUE(os::SetEnvironmentVariableW(L"KWZPROGRAM", nullptr));  // already gone
    EXPECT_FALSE(os::SetEnvironmentVariableW(L"A=B", L"x"));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

TEST_F(Environment, ExpandReplacesKnownNamesAndKeepsUnknownOnes) {
    struct Case {
        const wchar_t* source;
        const wchar_t* expanded;
    } cases[] = {
        {L"%KWZPROGRAM%\\bin", L"C:\\Program Files\\KWZ\\bin"},
        {L"[%kwz_empty%]", L"[]"},
        {L"%KWZ_MISSING%\\x", L"%KWZ_MISSING%\\x"},
        {L"%KWZ_MISSING%KwzProgram%", L"%KWZ_MISSING" L"C:\\Program Files\\KWZ"},
        {L"100%", L"100%"},
        {L"%%", L"%%"},
        {L"", L""},
    };
    // An unknown name keeps its percent signs. In "%KWZ_MISSING%KwzProgram%", the closing sign of
    // the unknown name then opens "%KwzProgram%", which expands. A lone or doubled sign stays as
    // it is.
    for (const Case& c : cases) EXPECT_EQ(expand(c.source), c.expanded) << c.source;
}

TEST_F(Environment, ExpandCountsIncludeTheTerminatorAndATooSmallBufferGetsTheSizeNeeded) {
    std::wstring longValue(700, L'v');
    ASSERT_TRUE(os::SetEnvironmentVariableW(L"KwzProgram", longValue.c_str()));
    std::vector<wchar_t> buffer(512, L'#');
    // 700 characters, plus two angle brackets and the terminator, make 703. That is more than the
    // 512 given, so 703 comes back.
    EXPECT_EQ(os::ExpandEnvironmentStringsW(L"<%KwzProgram%>", buffer.data(), 512), 703u);
    buffer.resize(703);
    EXPECT_EQ(os::ExpandEnvironmentStringsW(L"<%KwzProgram%>", buffer.data(), 703), 703u);
    EXPECT_EQ(std::wstring(buffer.data()), L"<" + longValue + L">");
    EXPECT_EQ(os::ExpandEnvironmentStringsW(nullptr, buffer.data(), 703), 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

}  // namespace
