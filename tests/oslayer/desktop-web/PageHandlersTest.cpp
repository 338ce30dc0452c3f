/*
 * Checks two things. handlerCalls turns an inline event-handler script into a JSON array of calls,
 * or into nothing when the script is anything other than plain calls with literal arguments.
 * bindPageHandlers rewrites each on* attribute of a start tag into a data-vq-on* attribute holding
 * that JSON, or drops it. Both tests compare whole output strings, so key order, number formatting
 * and entity escaping all count.
 */
#include <gtest/gtest.h>

#include "PageHandlers.h"

namespace {

using os::desktop::web::bindPageHandlers;
using os::desktop::web::handlerCalls;

// The expected JSON is compared as text, so formatting is part of the contract: "args" comes
// before "call", and -1.5e2 is written as -150.0. `this` becomes {"this":true}, and a script with
// several calls separated by semicolons gives one entry per call. A single statement that is not
// such a call turns the whole script into nothing, and so does a hex or octal literal, a trailing
// comma or an empty script.
TEST(PageHandlersTest, OnlyCallsWithFixedArgumentsBecomeData) {
    struct Case {
        const char* script;
        const char* calls;  // nullptr: no handler the frame binds
    } cases[] = {
        {"MM_swapImage('Remove','','/frame/c/res/1/b_remove_f2.png',1)",
         R"x([{"args":["Remove","","/frame/c/res/1/b_remove_f2.png",1],"call":"MM_swapImage"}])x"},
        {"MM_swapImgRestore()", R"x([{"args":[],"call":"MM_swapImgRestore"}])x"},
        {"Toggle(this)", R"x([{"args":[{"this":true}],"call":"Toggle"}])x"},
        {" MM_selectRow( 3 ) ; ccShowDetails(3); ", R"x([{"args":[3],"call":"MM_selectRow"},{"args":[3],"call":"ccShowDetails"}])x"},
        {R"x(show("a\"b\\c\x41\u00e9\ud83d\ude00", -1.5e2, true, false, null))x",
         "[{\"args\":[\"a\\\"b\\\\cA\xc3\xa9\xf0\x9f\x98\x80\",-150.0,true,false,null],\"call\":\"show\"}]"},
        {R"x(f('C:\\Program Files\\KWZ'))x", R"x([{"args":["C:\\Program Files\\KWZ"],"call":"f"}])x"},
        {"alert(document.cookie)", nullptr},
        {"this.className='hover'", nullptr},
        {"document.getElementById('Trust').click()", nullptr},
        {"f(1); g(x)", nullptr},
        {"f(1) g(2)", nullptr},
        {"f('open", nullptr},
        {"f(0x10)", nullptr},
        {"f('\\101')", nullptr},
        {"f(1,)", nullptr},
        {"return f(1)", nullptr},
        {"f`x`", nullptr},
        {"", nullptr},
        {" ; ", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> calls = handlerCalls(c.script);
        if (c.calls == nullptr) {
            // value_or keeps the failure message from throwing bad_optional_access when a result
            // is present.
            EXPECT_FALSE(calls.has_value()) << c.script << " gave " << calls.value_or("");
        } else {
            // A missing result compares as "(none)", so it fails the check with a readable value
            // and does not throw.
            EXPECT_EQ(calls.value_or("(none)"), c.calls) << c.script;
        }
    }
}

// The expected output shows several things. Handler names are lowercased, and the JSON's quotes
// are written as &quot;. An unconvertible handler vanishes with its value. Any data-vq-on*
// attribute already in the page, in any case, is removed, so only converted handlers carry
// bindings. Comments, script and style bodies, end tags, doctypes, text and an unterminated tag's
// other text stay byte for byte.
TEST(PageHandlersTest, TagsKeepEverythingButTheirHandlers) {
    struct Case {
        const char* html;
        const char* bound;
    } cases[] = {
        {R"x(<img src="b.png" id="Remove" onMouseOver="MM_swapImage('Remove','','b_f2.png',1)" onMouseOut="MM_swapImgRestore()" border="0">)x",
         R"x(<img src="b.png" id="Remove" data-vq-onmouseover="[{&quot;args&quot;:[&quot;Remove&quot;,&quot;&quot;,&quot;b_f2.png&quot;,1],&quot;call&quot;:&quot;MM_swapImage&quot;}]" data-vq-onmouseout="[{&quot;args&quot;:[],&quot;call&quot;:&quot;MM_swapImgRestore&quot;}]" border="0">)x"},
        // Character references are read before the handler is: the host's serializer writes them.
        {R"x(<a onclick="f(&quot;x&amp;y&#39;&#x41;&quot;)">t</a>)x",
         R"x(<a data-vq-onclick="[{&quot;args&quot;:[&quot;x&amp;y'A&quot;],&quot;call&quot;:&quot;f&quot;}]">t</a>)x"},
        // A call of a function the page's script does not define is the frame's to refuse.
        {R"x(<img src=x onerror=alert(1)>)x", R"x(<img src=x data-vq-onerror="[{&quot;args&quot;:[1],&quot;call&quot;:&quot;alert&quot;}]">)x"},
        {R"x(<img src=x onerror=alert(document.cookie)>)x", R"x(<img src=x>)x"},
        {R"x(<img src=x onerror='document.title="ran"'/>)x", R"x(<img src=x/>)x"},
        {R"x(<div/onclick="f()" data-vq-onclick='[{"call":"g","args":[]}]' DATA-VQ-ONLOAD=x>)x",
         R"x(<div data-vq-onclick="[{&quot;args&quot;:[],&quot;call&quot;:&quot;f&quot;}]">)x"},
        {R"x(<input checked onfocus="f(&nbsp;)" value="a>b">)x", R"x(<input checked value="a>b">)x"},
        {R"x(<p title="onclick=f()">onclick="f()"</p>)x", R"x(<p title="onclick=f()">onclick="f()"</p>)x"},
        {R"x(<!-- <b onclick="x"> --><i onclick="f()">)x",
         R"x(<!-- <b onclick="x"> --><i data-vq-onclick="[{&quot;args&quot;:[],&quot;call&quot;:&quot;f&quot;}]">)x"},
        {R"x(<script>if (a <b onclick="x") {}</script><style>p{}</style ><b onclick="y">)x",
         R"x(<script>if (a <b onclick="x") {}</script><style>p{}</style ><b>)x"},
        {R"x(</p onclick="x"><!DOCTYPE html>a < b)x", R"x(</p onclick="x"><!DOCTYPE html>a < b)x"},
        {R"x(<b onclick="f()")x", R"x(<b data-vq-onclick="[{&quot;args&quot;:[],&quot;call&quot;:&quot;f&quot;}]")x"},
    };
    // One expectation per case, with the input HTML printed on failure.
    for (const Case& c : cases) {
        EXPECT_EQ(bindPageHandlers(c.html), c.bound) << c.html;
    }
}

}  // namespace
