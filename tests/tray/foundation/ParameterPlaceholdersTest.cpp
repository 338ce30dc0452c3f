/*
 * Tests substituting one named parameter into a text and an ordered list of them, covering the
 * plain, selection and date forms of the placeholder under UTC.
 */
#include "foundation/ParameterPlaceholders.h"

#include <gtest/gtest.h>

#include "support/ZoneAndClock.h"

namespace {

TEST(ParameterPlaceholders, EachFormOfPlaceholderTakesTheValueAsItsRulesSay) {
    testsupport::ZoneAndClock time;
    time.setZone("UTC0");
    struct Case {
        const wchar_t* text;
        const wchar_t* value;
        bool escape;
        const wchar_t* result;
    };
    // %name% becomes the value, and %name:k=v% chooses by value, keeping the value when nothing
    // matches. %name!DATE%, matched regardless of case, formats seconds since 1970 as local date
    // and time, with the time dropped at midnight and nothing for a negative value. Other suffixes
    // such as !TIME write the value itself. A placeholder with no closing sign, or with a
    // different name or letter case, stays as text. Escaping covers the value and the chosen text,
    // and a value equal to the placeholder is not expanded again.
    const Case cases[] = {
        {L"%action%", L"2", false, L"2"},
        {L"File was %action:1=allowed:2=blocked%.", L"2", false, L"File was blocked."},
        {L"%action:1=allowed:2=blocked% (%action%)", L"1", false, L"allowed (1)"},
        {L"%action:1=allowed:2=blocked%", L"3", false, L"3"},
        {L"%action:10=ten:1=one%", L"1", false, L"=ten"},
        {L"at %action!DATE%", L"1232014830", false, L"at 1/15/2009 10:20:30 AM"},
        {L"at %action!date%", L"1232014830", false, L"at 1/15/2009 10:20:30 AM"},
        {L"at %action!Date%", L"1231977600", false, L"at 1/15/2009"},
        {L"at %action!TIME%", L"1232014830", false, L"at 1232014830"},
        {L"at %action!DATE%", L"-5", false, L"at "},
        {L"%action:1=allowed", L"1", false, L"%action:1=allowed"},
        {L"%action!DATE", L"1", false, L"%action!DATE"},
        {L"%action", L"1", false, L"%action"},
        {L"%actions% %Action% %action %action", L"1", false, L"%actions% %Action% %action %action"},
        {L"%action% %action%", L"<b>", true, L"&lt;b&gt; &lt;b&gt;"},
        {L"%action% %action%", L"<b>", false, L"<b> <b>"},
        {L"%action:1=<i>:2=b%", L"1", true, L"&lt;i&gt;"},
        {L"%action:x=y%", L"a b", true, L"a b"},
        {L"%action!DATE%", L"1232014830", true, L"1/15/2009 10&#58;20&#58;30 AM"},
        {L"%action%", L"%action%", false, L"%action%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::wstring text = c.text;
        tray::substituteParameter(text, L"action", c.value, c.escape);
        EXPECT_EQ(text, c.result);
    }
}

TEST(ParameterPlaceholders, ParametersApplyInTheirOrder) {
    std::wstring text = L"%a% %ab% %b:x=1:y=2%";
    // Each parameter runs over the whole text in turn: %a% becomes %b%, which the later b then
    // turns into y. %ab% is not read as %a% followed by b, and the selection gives 2 for the value
    // y.
    tray::substituteParameters(text, {{L"a", L"%b%"}, {L"ab", L"AB"}, {L"b", L"y"}}, false);
    EXPECT_EQ(text, L"y AB 2");
}

}  // namespace
