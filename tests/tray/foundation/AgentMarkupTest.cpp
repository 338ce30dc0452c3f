/*
 * Checks tray::formattingOnly against a table of markup and the exact text it must give back. The
 * rows show elements and attributes that run script, load content or could pass for the dialog's
 * own controls being removed. They also show the text of other elements kept, tag names
 * lowercased, attribute values quoted, entities escaped again and open elements closed.
 */
#include "foundation/AgentMarkup.h"

#include <gtest/gtest.h>

namespace {

TEST(AgentMarkup, KeepsTheFormattingAndNothingThatRunsLoadsOrActsAsTheDialog) {
    // One row: a label that names the row when it fails, the markup given, and the exact text
    // expected back.
    struct Case {
        const char* what;
        const wchar_t* markup;
        const wchar_t* kept;
    };
    // Unquoted values come back quoted (size=2 becomes size="2") and <U> becomes <u>. Script and
    // style go together with their content, while form controls keep only their text. A link keeps
    // its href only for an https address with no leading space. The spans with ids
    // mirel_custom_link and mirel_navigation_link keep their id, class and customHRef or
    // navigationHRef, while any other id, class or link address is dropped.
    const Case cases[] = {
        {"plain text", L"Starts at log-on", L"Starts at log-on"},
        {"formatting", L"<b>Bold</b>, <i>it</i> <U>u</U><br><font color=\"red\" size=2 onclick=\"x()\">f</font>",
         L"<b>Bold</b>, <i>it</i> <u>u</u><br><font color=\"red\" size=\"2\">f</font>"},
        {"a table keeps its layout", L"<table border=0 cellpadding=\"2\" style=\"position:fixed\"><tr><td colspan=2 align=right>c</td></tr></table>",
         L"<table border=\"0\" cellpadding=\"2\"><tr><td colspan=\"2\" align=\"right\">c</td></tr></table>"},
        {"an image that runs its error handler", L"Hides<img src=x onerror=\"document.getElementById('Trust').click()\"> it",
         L"Hides it"},
        {"a script and a style go with their text", L"a<script>alert(1)</script><style>body{display:none}</style>b", L"ab"},
        {"other elements leave their text", L"<form action=x><button id=Trust class=Trust>Press</button><label>l</label></form>",
         L"Pressl"},
        {"a frame, an object, an svg", L"<iframe src=\"https://x.example/\">i</iframe><object data=x>o</object><svg onload=f()><a>s</a></svg>.",
         L"."},
        {"web links keep their address", L"<a href=\"https://kwz.example/help?a=1&amp;b=2\" target=_top title=\"Help\">help</a>",
         L"<a href=\"https://kwz.example/help?a=1&amp;b=2\" title=\"Help\">help</a>"},
        {"other links lose it", L"<a href=\"javascript:alert(1)\">j</a><a href=\"file:///C:/x.exe\">f</a><a href=\" https://x\">s</a>",
         L"<a>j</a><a>f</a><a>s</a>"},
        {"the agent's link spans", L"<span id=\"mirel_custom_link\" customHRef=\"https://example.com/\" class=\"msgLink\">Details</span>"
                                   L"<span id=mirel_navigation_link navigationHRef=quarantined>Quarantine</span>",
         L"<span id=\"mirel_custom_link\" customHRef=\"https://example.com/\" class=\"msgLink\">Details</span>"
         L"<span id=\"mirel_navigation_link\" navigationHRef=\"quarantined\">Quarantine</span>"},
        {"ids, classes and link addresses of the dialog's own are dropped",
         L"<span id=\"Trust\" class=\"Trust msgLink\" customHRef=\"C:\\x.exe\" navigationHRef=\"a b\">t</span>",
         L"<span>t</span>"},
        {"texts and values escaped again", L"1 &lt; 2 &amp;&amp; &quot;q&quot; <span title='a\"b<c'>&#x41;&nbsp;</span>",
         L"1 &lt; 2 &amp;&amp; \"q\" <span title=\"a&quot;b&lt;c\">A\u00a0</span>"},
        {"comments dropped, unclosed elements closed", L"<!-- <img src=x onerror=f()> --><b>open", L"<b>open</b>"},
        {"event attributes on every element dropped", L"<p onmouseover=\"f()\" ONCLICK=\"g()\" style=\"x\">p</p>", L"<p>p</p>"},
        {"nothing", L"", L""},
    };
    for (const Case& c : cases) {
        // The comparison is exact, so a change in attribute order, quoting or entity spelling
        // fails the row named by its label.
        EXPECT_EQ(tray::formattingOnly(c.markup), c.kept) << c.what;
    }
}

}  // namespace
