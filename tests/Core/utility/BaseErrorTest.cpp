/*
 * Tests how BaseError builds its description from source, code and message, how what() narrows the
 * wide message, and that copies keep all three parts. The local subclass reaches the constructor
 * that takes a code and a source.
 */
#include "utility/BaseError.h"

#include <gtest/gtest.h>

namespace {

// Only derived errors may set a source and a code.
class SourcedError : public vq::BaseError {
public:
    SourcedError(const std::wstring& message, std::uint32_t code, const std::wstring& source)
        : vq::BaseError(message, code, source) {}
};

// The prefix depends on the source. With an empty source the code is dropped, a zero code gives
// "source: ", and a non-zero code is printed in parentheses as unsigned decimal, so 0xE0002001
// shows as 3758104577.
TEST(BaseError, DescriptionNamesSourceAndCodeOnlyWhenSet) {
    struct Case {
        std::wstring source;
        std::uint32_t code;
        std::wstring expected;
    } cases[] = {
        {L"", 0, L"pipe broken"},
        {L"", 5, L"pipe broken"},
        {L"NamedPipe", 0, L"NamedPipe: pipe broken"},
        {L"NamedPipe", 5, L"NamedPipe(5): pipe broken"},
        {L"NamedPipe", 0xE0002001, L"NamedPipe(3758104577): pipe broken"},
    };
    for (const Case& c : cases) EXPECT_EQ(SourcedError(L"pipe broken", c.code, c.source).getDescription(), c.expected);
}

// Wide characters up to 0xFF map to one narrow char each, so 0xE9 survives in what().
// getDescription still returns the wide text.
TEST(BaseError, MessageIsKeptNarrowInTheCLocale) {
    vq::BaseError error(std::wstring{L'f', wchar_t(0xE9), L'e'});
    EXPECT_STREQ(error.what(), "f\xE9" "e");
    EXPECT_EQ(error.getDescription(), (std::wstring{L'f', wchar_t(0xE9), L'e'}));
    EXPECT_EQ(error.code(), 0u);
    EXPECT_EQ(error.source(), L"");
}

// One character above 255, here 0x3A3, makes what() empty as a whole rather than truncated.
TEST(BaseError, MessageWithCharacterAbove255BecomesEmpty) {
    try {
        throw vq::BaseError(std::wstring{L'a', wchar_t(0x3A3)});
    } catch (const vq::BaseError& error) {
        EXPECT_STREQ(error.what(), "");
    }
}

TEST(BaseError, CopyKeepsMessageCodeAndSource) {
    SourcedError original(std::wstring(L"StackString realloc failed ") + wchar_t(0xE9), 8, L"Core");
    vq::BaseError copy(original);
    EXPECT_STREQ(copy.what(), "StackString realloc failed \xE9");
    EXPECT_EQ(copy.code(), 8u);
    EXPECT_EQ(copy.source(), L"Core");
    EXPECT_EQ(copy.getDescription(), original.getDescription());
}

// Being a std::logic_error, it is caught by handlers for that type.
TEST(BaseError, IsALogicError) {
    EXPECT_THROW(throw vq::BaseError(L"x"), std::logic_error);
}

}  // namespace
