/*
 * Tests DialogPages, which takes the host's JSON messages for dialog windows and returns what
 * browsers may be sent, or nothing when it refuses a message. Each dialog.document gets a fresh
 * capability from the generator it was given. Its page is stored under that capability, with
 * resource addresses rewritten to it, inline handlers turned into data attributes and its
 * libraries recorded. Patches, entered values and echoes go against the window's current page, and
 * documents, patches and kept values are held so that replay can bring a later browser up to date.
 */
#include <gtest/gtest.h>

#include "DialogPages.h"

namespace {

using os::desktop::web::DialogPages;
using os::desktop::web::MAX_KEPT_VALUE_BYTES;
using os::desktop::web::MAX_KEPT_VALUE_OVERHEAD;
using nlohmann::json;

// Library paths match regardless of case, with %5C and doubled backslashes read as one backslash,
// so the first three share index 0. A second library gets 1, a url with no library becomes
// /res/cap/none, and modules lists each library once, in first-seen order.
TEST(DialogPagesTest, ResourceUrlsAreRewrittenToTheCapabilityAndTheirLibrariesGranted) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(<img src="res://C:\Program Files\KWZ\PanelSkin.dll/shield.png">)", R"(<img src="/res/cap/0/shield.png">)"},
        {R"(<img src='res://C:%5CProgram Files%5CKWZ%5CPanelSkin.dll/a.gif'>)", R"(<img src='/res/cap/0/a.gif'>)"},
        {R"(onmouseover="this.src='RES://C:\\Program Files\\KWZ\\panelskin.DLL/b.gif'")", R"(onmouseover="this.src='/res/cap/0/b.gif'")"},
        {R"(url(res://C:\Other\PanelShared.dll/23))", R"(url(/res/cap/1/23))"},
        {R"(<a href="res://nolibrary">)", R"(<a href="/res/cap/none">)"},
        {"no urls at all", "no urls at all"},
    };
    std::vector<std::wstring> modules;
    for (const Case& c : cases) {
        EXPECT_EQ(os::desktop::web::rewriteResourceUrls(c.text, "cap", modules), c.expected) << c.text;
    }
    EXPECT_EQ(modules, (std::vector<std::wstring>{L"C:\\Program Files\\KWZ\\PanelSkin.dll", L"C:\\Other\\PanelShared.dll"}));
}

// The script goes straight after the opening head tag, found regardless of case and attributes, so
// it precedes the base element. Without a head, one is made after the html tag; with neither, the
// script leads, and a header tag does not count as head.
TEST(DialogPagesTest, TheFrameScriptComesBeforeThePagesOwn) {
    const std::string script = R"(<script src="/frame/cap/frame.js"></script>)";
    EXPECT_EQ(os::desktop::web::withFrameScript("<html><HEAD id=1><base href=\"res/0/\"></head>", "cap"),
              "<html><HEAD id=1>" + script + "<base href=\"res/0/\"></head>");
    EXPECT_EQ(os::desktop::web::withFrameScript("<!DOCTYPE html><html lang=en><body>", "cap"), "<!DOCTYPE html><html lang=en><head>" + script + "</head><body>");
    EXPECT_EQ(os::desktop::web::withFrameScript("<header>x</header>", "cap"), script + "<header>x</header>");
}

class DialogPagesFixture : public ::testing::Test {
protected:
    // The generator yields cap1, cap2 and so on in call order, so each test knows which capability
    // a document got.
    DialogPages pages_{[this] { return "cap" + std::to_string(++secrets_); }};
    int secrets_ = 0;

    static json document(const char* window, int seq, const char* html) {
        return {{"type", "dialog.document"}, {"window", window}, {"seq", seq}, {"html", html}};
    }
    static json patch(const char* window, int seq, json patches) {
        return {{"type", "dialog.patch"}, {"window", window}, {"seq", seq}, {"patches", std::move(patches)}};
    }
};

// The message passed on names the frame url instead of carrying html. A later document for the
// same window, here seq 5 after 1, retires cap1 for cap2, and keepOnly without 0x1 drops its page
// and leaves replay empty.
TEST_F(DialogPagesFixture, EachDocumentGetsACapabilityThatEndsWithTheNextDocumentOrTheWindow) {
    auto first = pages_.take(document("0x1", 1, "<html><head></head><img src=\"res://A.dll/x.png\"></html>"));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (json{{"type", "dialog.document"}, {"window", "0x1"}, {"seq", 1}, {"frame", "/frame/cap1/index.html"}}));
    const os::desktop::web::DialogPage* page = pages_.byCapability("cap1");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->html.find("/res/cap1/0/x.png"), std::string::npos);
    EXPECT_EQ(page->modules, std::vector<std::wstring>{L"A.dll"});

    ASSERT_TRUE(pages_.take(document("0x1", 5, "<html></html>")));
    EXPECT_EQ(pages_.byCapability("cap1"), nullptr);
    ASSERT_NE(pages_.byCapability("cap2"), nullptr);

    pages_.keepOnly({"0x2"});
    EXPECT_EQ(pages_.byCapability("cap2"), nullptr);
    EXPECT_TRUE(pages_.replay().empty());
}

TEST_F(DialogPagesFixture, ALaterBrowserGetsTheDocumentAndEveryPatchSince) {
    ASSERT_TRUE(pages_.take(document("0x1", 1, "<html></html>")));
    // Html in an inner patch and an attribute value are rewritten to cap1, while a value op stays
    // as typed even when it looks like a resource url; replay then holds the document and the
    // patch exactly as sent.
    auto sent = pages_.take(patch("0x1", 2, json::array({{{"node", 3}, {"op", "inner"}, {"html", "<img src=\"res://B.dll/y.png\">"}},
                                                          {{"node", 4}, {"op", "value"}, {"value", "res://typed.dll/by the person"}},
                                                          {{"node", 5}, {"op", "attr"}, {"name", "src"}, {"value", "res://B.dll/z.png"}}})));
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["patches"][0]["html"], "<img src=\"/res/cap1/0/y.png\">");
    EXPECT_EQ((*sent)["patches"][1]["value"], "res://typed.dll/by the person");
    EXPECT_EQ((*sent)["patches"][2]["value"], "/res/cap1/0/z.png");
    std::vector<json> replay = pages_.replay();
    ASSERT_EQ(replay.size(), 2u);
    EXPECT_EQ(replay[0]["type"], "dialog.document");
    EXPECT_EQ(replay[1], *sent);
}

TEST_F(DialogPagesFixture, AHostThatAddressesItsResourcesNamesTheLibrariesAndItsPageStaysAsSent) {
    json sent = document("0x1", 1, "<html><head><base href=\"/frame/-/res/0/\"></head><img src=\"/frame/-/res/1/a.png\" alt=\"res://X.dll/kept\"></html>");
    sent["libraries"] = {"C:\\P\\PanelSkin.dll", "C:\\P\\PanelShared.dll"};
    sent["contextMenus"] = {"control", "bogus", 3, "anchor"};
    ASSERT_TRUE(pages_.take(sent));
    const os::desktop::web::DialogPage* page = pages_.byCapability("cap1");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->modules, (std::vector<std::wstring>{L"C:\\P\\PanelSkin.dll", L"C:\\P\\PanelShared.dll"}));
    EXPECT_NE(page->html.find("<base href=\"/frame/cap1/res/0/\"></head><img src=\"/frame/cap1/res/1/a.png\" alt=\"res://X.dll/kept\">"),
              std::string::npos);
    EXPECT_EQ(page->contextMenus, (std::vector<std::string>{"control", "anchor"}));

    // A patch may lengthen the library list, giving three modules, but a value op's /frame/-/ text
    // is left alone.
    json grown = patch("0x1", 2, json::array({{{"node", 3}, {"op", "inner"}, {"html", "<img src=\"/frame/-/res/2/b.png\">"}},
                                              {{"node", 4}, {"op", "attr"}, {"name", "src"}, {"value", "/frame/-/res/0/c.png"}},
                                              {{"node", 5}, {"op", "value"}, {"value", "/frame/-/typed"}}}));
    grown["libraries"] = {"C:\\P\\PanelSkin.dll", "C:\\P\\PanelShared.dll", "C:\\P\\Other.dll"};
    auto message = pages_.take(grown);
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["patches"][0]["html"], "<img src=\"/frame/cap1/res/2/b.png\">");
    EXPECT_EQ((*message)["patches"][1]["value"], "/frame/cap1/res/0/c.png");
    EXPECT_EQ((*message)["patches"][2]["value"], "/frame/-/typed");
    EXPECT_EQ(pages_.byCapability("cap1")->modules.size(), 3u);

    // A list shorter than the kept one, one with a non-string entry, and a plain string are each
    // refused and leave the three modules as they were.
    for (const json& libraries : {json{"C:\\P\\PanelSkin.dll"}, json{"a", 1, "b"}, json("a")}) {
        json bad = patch("0x1", 3, json::array());
        bad["libraries"] = libraries;
        EXPECT_FALSE(pages_.take(bad)) << libraries.dump();
    }
    EXPECT_EQ(pages_.byCapability("cap1")->modules.size(), 3u);
}

TEST_F(DialogPagesFixture, HandlersReachTheFrameAsDataWithTheirAddressesAndOtherScriptNotAtAll) {
    // A handler that is a single call with literal arguments becomes a data-vq- attribute holding
    // the call as html-escaped JSON, keys in sorted order (args before call); the onerror script
    // is dropped altogether.
    json sent = document("0x1", 1, "<html><head></head><img id=\"Remove\" src=\"/frame/-/res/0/b.png\" "
                                   "onMouseOver=\"MM_swapImage('Remove','','/frame/-/res/0/b_f2.png',1)\" onerror=\"alert(document.cookie)\"></html>");
    sent["libraries"] = {"C:\\P\\PanelSkin.dll"};
    ASSERT_TRUE(pages_.take(sent));
    EXPECT_NE(pages_.byCapability("cap1")->html.find(
                  "<img id=\"Remove\" src=\"/frame/cap1/res/0/b.png\" data-vq-onmouseover=\"[{&quot;args&quot;:[&quot;Remove&quot;,"
                  "&quot;&quot;,&quot;/frame/cap1/res/0/b_f2.png&quot;,1],&quot;call&quot;:&quot;MM_swapImage&quot;}]\"></html>"),
              std::string::npos)
        << pages_.byCapability("cap1")->html;

    // Patches follow the same rule: the td handler that is not a plain call vanishes, and an attr
    // patch of any on- name, or of data-vq- itself, is renamed to the lower-case data-vq- form,
    // its value null unless it is a plain call.
    auto message = pages_.take(patch("0x1", 2, json::array({
        {{"node", 3}, {"op", "inner"}, {"html", "<tr onMouseDown=\"MM_selectRow(2)\"><td onclick=\"steal()+1\">x</td></tr>"}},
        {{"node", 4}, {"op", "attr"}, {"name", "onMouseOut"}, {"value", "MM_swapImgRestore()"}},
        {{"node", 4}, {"op", "attr"}, {"name", "onclick"}, {"value", "document.getElementById('Trust').click()"}},
        {{"node", 4}, {"op", "attr"}, {"name", "onmouseover"}, {"value", nullptr}},
        {{"node", 4}, {"op", "attr"}, {"name", "data-vq-onclick"}, {"value", R"([{"call":"f","args":[]}])"}}})));
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["patches"], json::array({
        {{"node", 3}, {"op", "inner"}, {"html", "<tr data-vq-onmousedown=\"[{&quot;args&quot;:[2],&quot;call&quot;:&quot;MM_selectRow&quot;}]\"><td>x</td></tr>"}},
        {{"node", 4}, {"op", "attr"}, {"name", "data-vq-onmouseout"}, {"value", R"([{"args":[],"call":"MM_swapImgRestore"}])"}},
        {{"node", 4}, {"op", "attr"}, {"name", "data-vq-onclick"}, {"value", nullptr}},
        {{"node", 4}, {"op", "attr"}, {"name", "data-vq-onmouseover"}, {"value", nullptr}},
        {{"node", 4}, {"op", "attr"}, {"name", "data-vq-onclick"}, {"value", nullptr}}}));
}

TEST_F(DialogPagesFixture, EnteredValuesArePassedOnWhenTheyChangeAndKeptForLaterBrowsers) {
    // Before any document the window has no page, so values are refused.
    EXPECT_FALSE(pages_.takeValues("0x1", json::array({{{"node", 5}, {"value", "a"}}})));  // no document yet
    ASSERT_TRUE(pages_.take(document("0x1", 1, "<html></html>")));
    // Entries need a numeric node and a string value; non-objects are dropped, and so are keys
    // other than node, value, checked and selectedIndex.
    json typed = json::array({{{"node", 5}, {"value", "a"}}, {{"node", 6}, {"value", "on"}, {"checked", true}, {"extra", 1}},
                              {{"node", "7"}, {"value", "bad node"}}, {{"node", 8}, {"value", 3}}, 4,
                              {{"node", 9}, {"value", "2"}, {"selectedIndex", 2}}});
    auto first = pages_.takeValues("0x1", typed);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (json{{"type", "dialog.values"}, {"window", "0x1"},
                            {"values", {{{"node", 5}, {"value", "a"}}, {{"node", 6}, {"value", "on"}, {"checked", true}},
                                        {{"node", 9}, {"value", "2"}, {"selectedIndex", 2}}}}}));
    // The same values again change nothing and pass nothing on; the next message carries only node
    // 5, whose value changed.
    EXPECT_FALSE(pages_.takeValues("0x1", typed));
    auto second = pages_.takeValues("0x1", json::array({{{"node", 5}, {"value", "ab"}}, {{"node", 6}, {"value", "on"}, {"checked", true}}}));
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["values"], json::array({{{"node", 5}, {"value", "ab"}}}));
    // Replay holds the document and one values message per take, with a value that later changed
    // removed from the earlier message.
    std::vector<json> replay = pages_.replay();
    ASSERT_EQ(replay.size(), 3u);
    // Node 5's first value gave way to its latest.
    EXPECT_EQ(replay[1]["values"], json::array({{{"node", 6}, {"value", "on"}, {"checked", true}},
                                                {{"node", 9}, {"value", "2"}, {"selectedIndex", 2}}}));
    EXPECT_EQ(replay[2], *second);
}

TEST_F(DialogPagesFixture, ADialogKeepsEachInputsLatestValueWithinItsBound) {
    ASSERT_TRUE(pages_.take(document("0x1", 1, "<html></html>")));
    const auto value = [](int node, std::size_t bytes, char letter) {
        return json::array({{{"node", node}, {"value", std::string(bytes, letter)}}});
    };
    // Typing into one input many times keeps one entry of it for later browsers.
    for (char letter = 'a'; letter <= 'z'; ++letter) ASSERT_TRUE(pages_.takeValues("0x1", value(5, 1000, letter)));
    std::vector<json> replay = pages_.replay();
    ASSERT_EQ(replay.size(), 2u);
    EXPECT_EQ(replay[1]["values"], value(5, 1000, 'z'));

    // What passes the bound is refused whole, and kept values are untouched by it.
    const std::size_t room = MAX_KEPT_VALUE_BYTES - 2 * MAX_KEPT_VALUE_OVERHEAD - 1000;
    EXPECT_TRUE(pages_.valuesFit("0x1", value(6, room, 'x')));
    EXPECT_FALSE(pages_.valuesFit("0x1", value(6, room + 1, 'x')));
    EXPECT_FALSE(pages_.takeValues("0x1", value(6, room + 1, 'x')));
    EXPECT_FALSE(pages_.valuesFit("0x1", value(6, 900 * 1024, 'x')));
    EXPECT_EQ(pages_.replay().size(), 2u);
    ASSERT_TRUE(pages_.takeValues("0x1", value(6, room, 'x')));
    // With the bound reached, even one byte for a new node 7 is refused.
    EXPECT_FALSE(pages_.valuesFit("0x1", value(7, 1, 'x')));
    // A shorter value of a kept input makes room again.
    EXPECT_TRUE(pages_.valuesFit("0x1", json::array({{{"node", 5}, {"value", ""}}, {{"node", 7}, {"value", "x"}}})));
}

TEST_F(DialogPagesFixture, MalformedMessagesAndPatchesOfUnknownWindowsAreNotPassedOn) {
    // Refused: a patch for a window with no document, a document without html, a numeric window, a
    // string seq, an unknown type, and messages that are not objects.
    for (const json& change : {json{{"type", "dialog.patch"}, {"window", "0x9"}, {"seq", 2}, {"patches", json::array()}},
                               json{{"type", "dialog.document"}, {"window", "0x1"}, {"seq", 1}},
                               json{{"type", "dialog.document"}, {"window", 1}, {"seq", 1}, {"html", ""}},
                               json{{"type", "dialog.document"}, {"window", "0x1"}, {"seq", "1"}, {"html", ""}},
                               json{{"type", "other"}, {"window", "0x1"}, {"seq", 1}}, json::array(), json("text")}) {
        EXPECT_FALSE(pages_.take(change)) << change.dump();
    }
    // Once a document exists, patches must still be a list of objects.
    ASSERT_TRUE(pages_.take(document("0x1", 1, "")));
    EXPECT_FALSE(pages_.take(patch("0x1", 2, json::array({1}))));
    EXPECT_FALSE(pages_.take(patch("0x1", 2, json("not a list"))));
}

TEST_F(DialogPagesFixture, AnEchoReachesOnlyADialogsBrowsersAndIsNotReplayed) {
    // An echo is passed on unchanged only when the window shows a document and a seq is present,
    // and replay keeps only the document.
    json echo = {{"type", "dialog.echo"}, {"window", "0x1"}, {"seq", 3}};
    EXPECT_FALSE(pages_.take(echo));  // no document shown in that window
    ASSERT_TRUE(pages_.take(document("0x1", 1, "<html></html>")));
    auto sent = pages_.take(echo);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, echo);
    EXPECT_EQ(pages_.replay().size(), 1u);
    json noSeq = {{"type", "dialog.echo"}, {"window", "0x1"}};
    EXPECT_FALSE(pages_.take(noSeq));
}

}  // namespace
