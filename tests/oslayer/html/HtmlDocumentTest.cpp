/*
 * Tests the HTML document model and its element handles. The areas are lookup by id and name,
 * innerHTML and innerText conversion, attribute names without case, form properties, tree edits,
 * empty pages and element numbering. Each test parses markup into an `HtmlDocument`, works through
 * `IHTMLElement` handles and checks the results. A handle tests false once its element is no
 * longer in the document.
 */
#include "os/HtmlDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using os::HtmlDocument;
using os::IHTMLElement;

// Wraps a body fragment in a minimal complete page.
std::string page(const std::string& body) { return "<html><head><title>t</title></head><body>" + body + "</body></html>"; }

struct LookupCase {
    const char* body;
    const wchar_t* asked;
    // `asked` is the id or name looked up; `foundText` is the matching element's inner text.
    const wchar_t* foundText;  // null: nothing found
};

// Checks that an id match beats an earlier name match, duplicate ids return the first in document
// order, and attribute names ignore case while id values do not ("A" does not find `id=a`).
TEST(HtmlDocumentTest, ElementsAreFoundByIdFirstThenByNameInDocumentOrder) {
    const LookupCase cases[] = {
        {"<p id=a>one</p><p id=a>two</p>", L"a", L"one"},
        {"<select name=languageSelect><option>x</option></select>", L"languageSelect", L"x"},
        {"<p name=k>by name</p><p id=k>by id</p>", L"k", L"by id"},
        {"<p ID=Mixed>case kept</p>", L"Mixed", L"case kept"},
        {"<p id=a>one</p>", L"A", nullptr},
        {"<p id=a>one</p>", L"missing", nullptr},
    };
    for (const LookupCase& lookup : cases) {
        HtmlDocument document(page(lookup.body));
        const IHTMLElement element = document.getElementById(lookup.asked);
        if (lookup.foundText == nullptr) {
            EXPECT_FALSE(element) << lookup.body;
        } else {
            ASSERT_TRUE(element) << lookup.body;
            EXPECT_EQ(element.innerText(), lookup.foundText) << lookup.body;
        }
    }
}

// Markup written through `setInnerHTML` can be looked up at once and the replaced child is gone.
// Serializing lowercases attribute names and writes the checked state as a bare `checked`.
TEST(HtmlDocumentTest, MarkupWrittenAsInnerHtmlIsFoundAndUsableInTheSamePass) {
    HtmlDocument document(page("<div id=holder>old <b id=gone>x</b></div>"));
    IHTMLElement holder = document.getElementById(L"holder");
    holder.setInnerHTML(L"<input type=\"checkbox\" ID=\"x\"> tick me");

    IHTMLElement box = document.getElementById(L"x");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box.checked());
    box.setChecked(true);
    EXPECT_TRUE(document.getElementById(L"x").checked());
    EXPECT_FALSE(document.getElementById(L"gone"));
    EXPECT_EQ(holder.innerHTML(), L"<input type=\"checkbox\" id=\"x\" checked> tick me");
}

// `<`, `>` and `&` are escaped in the markup but double quotes are not, and no child elements are
// created.
TEST(HtmlDocumentTest, InnerTextShowsMarkupCharactersAsText) {
    HtmlDocument document(page("<span id=s>x</span>"));
    IHTMLElement span = document.getElementById(L"s");
    span.setInnerText(L"<b>not bold</b> & \"quoted\"");
    EXPECT_EQ(span.innerText(), L"<b>not bold</b> & \"quoted\"");
    EXPECT_EQ(span.innerHTML(), L"&lt;b&gt;not bold&lt;/b&gt; &amp; \"quoted\"");
    EXPECT_TRUE(span.children().empty());
}

TEST(HtmlDocumentTest, AttributeNamesCompareWithoutCase) {
    HtmlDocument document(page("<span id=l customHRef=\"http://a/\">l</span><textarea id=t></textarea><input id=i>"));
    IHTMLElement link = document.getElementById(L"l");
    EXPECT_EQ(link.getAttribute(L"customHRef"), std::optional<std::wstring>(L"http://a/"));
    EXPECT_EQ(link.getAttribute(L"CUSTOMHREF"), std::optional<std::wstring>(L"http://a/"));
    EXPECT_EQ(link.getAttribute(L"brandHRef"), std::nullopt);
    link.setAttribute(L"NavigationHRef", L"status");
    EXPECT_EQ(link.getAttribute(L"navigationhref"), std::optional<std::wstring>(L"status"));
    link.removeAttribute(L"CustomHref");
    EXPECT_EQ(link.getAttribute(L"customhref"), std::nullopt);
    // "type" is the property: the kind of a text area and the default of an input.
    EXPECT_EQ(document.getElementById(L"t").getAttribute(L"type"), std::optional<std::wstring>(L"textarea"));
    EXPECT_EQ(document.getElementById(L"i").getAttribute(L"Type"), std::optional<std::wstring>(L"text"));
}

// One serialize-and-reparse pass reaches a fixed point: the second and third outputs must equal
// the first.
TEST(HtmlDocumentTest, SerializedMarkupReadsBackToTheSameText) {
    const std::wstring markups[] = {
        L"<img alt=\"a &quot;b&quot;\" src=\"res://C:\\Skin.dll/b.png\">",
        L"<IMG ALT='single \"inside\"' Border=0><a href=\"#k\" onClick=\"Toggle(this)\">x &amp; y &lt; z</a>",
        L"<select size=\"1\" name=\"l\"><option value=\"en\" selected>English<option value=\"de\">Deutsch</select>",
        L"text only&nbsp;here<br><!-- note --><script>if (a < b && c) x();</script>",
    };
    for (const std::wstring& markup : markups) {
        HtmlDocument document(page("<div id=d></div>"));
        IHTMLElement holder = document.getElementById(L"d");
        holder.setInnerHTML(markup);
        const std::wstring first = holder.innerHTML();
        holder.setInnerHTML(first);
        const std::wstring second = holder.innerHTML();
        holder.setInnerHTML(second);
        EXPECT_EQ(second, first);
        EXPECT_EQ(holder.innerHTML(), first);
    }
    HtmlDocument document(page("<div id=d></div>"));
    IHTMLElement holder = document.getElementById(L"d");
    holder.setInnerHTML(markups[0]);
    EXPECT_EQ(holder.innerHTML(), L"<img alt=\"a &quot;b&quot;\" src=\"res://C:\\Skin.dll/b.png\">");
    // Single-quoted values come back double-quoted with `&quot;`, and `Border=0` becomes
    // `border="0"`.
    holder.setInnerHTML(markups[1]);
    EXPECT_EQ(holder.innerHTML(), L"<img alt=\"single &quot;inside&quot;\" border=\"0\">"
                                  L"<a href=\"#k\" onclick=\"Toggle(this)\">x &amp; y &lt; z</a>");
}

// Each fragment has unclosed, stray or misnested tags. The repaired tree must keep the text
// "inside", give the "late" element a parent, and leave the sibling paragraph after the holder
// untouched.
TEST(HtmlDocumentTest, BrokenFragmentIsRepairedWithoutLosingTextAndItsIdsAreFound) {
    const wchar_t* fragments[] = {
        L"<b>bold <i>both</b> after <div id=\"late\">inside",
        L"<table><tr><td id=\"late\">cell</table> after </span> inside",
        L"<p>para <p id=late>second</div> inside <",
    };
    for (const wchar_t* fragment : fragments) {
        HtmlDocument document(page("<div id=d></div><p id=after>kept</p>"));
        IHTMLElement holder = document.getElementById(L"d");
        holder.setInnerHTML(fragment);
        const std::wstring text = holder.innerText();
        EXPECT_NE(text.find(L"inside"), std::wstring::npos) << text;
        IHTMLElement late = document.getElementById(L"late");
        ASSERT_TRUE(late) << fragment;
        EXPECT_TRUE(late.parentElement()) << fragment;
        EXPECT_EQ(document.getElementById(L"after").innerText(), L"kept");
    }
}

TEST(HtmlDocumentTest, FormPropertiesReadAndWriteAsTheEngineDoes) {
    HtmlDocument document(page("<input id=name value=\"old\"><textarea id=notes>first</textarea>"
                               "<select id=lang><option value=en>English</option><option>Deutsch</option></select>"
                               "<select id=empty></select><button id=go class=\"Trust wide\" style=\"color: red\">go</button>"));
    IHTMLElement name = document.getElementById(L"name");
    EXPECT_EQ(name.value(), L"old");
    name.setValue(L"typed \"x\"");
    EXPECT_EQ(name.value(), L"typed \"x\"");

    IHTMLElement notes = document.getElementById(L"notes");
    EXPECT_EQ(notes.value(), L"first");
    notes.setValue(L"<second>");
    EXPECT_EQ(notes.innerText(), L"<second>");

    IHTMLElement lang = document.getElementById(L"lang");
    EXPECT_EQ(lang.selectedIndex(), 0);
    EXPECT_EQ(lang.value(), L"en");
    // The second option has no value attribute, so its text "Deutsch" is what `setValue` matches,
    // giving index 1.
    lang.setValue(L"Deutsch");
    EXPECT_EQ(lang.selectedIndex(), 1);
    lang.setSelectedIndex(0);
    EXPECT_EQ(lang.value(), L"en");
    // A select with no options reports index -1.
    EXPECT_EQ(document.getElementById(L"empty").selectedIndex(), -1);

    IHTMLElement go = document.getElementById(L"go");
    EXPECT_EQ(go.className(), L"Trust wide");
    EXPECT_FALSE(go.disabled());
    go.setDisabled(true);
    EXPECT_TRUE(go.disabled());
    EXPECT_EQ(go.styleDisplay(), L"");
    go.setStyleDisplay(L"none");
    EXPECT_EQ(go.styleDisplay(), L"none");
    // Setting display adds it to the existing style with "; ", and setting it to empty removes
    // that declaration again.
    EXPECT_EQ(go.getAttribute(L"style"), std::optional<std::wstring>(L"color: red; display: none"));
    go.setStyleDisplay(L"");
    EXPECT_EQ(go.getAttribute(L"style"), std::optional<std::wstring>(L"color: red"));
}

TEST(HtmlDocumentTest, ElementsAreCreatedMovedAndRemoved) {
    HtmlDocument document(page("<ul id=list><li id=first>1</li></ul>"));
    IHTMLElement list = document.getElementById(L"list");
    // A created element stays out of lookups until it is appended.
    IHTMLElement item = document.createElement(L"LI");
    item.setAttribute(L"id", L"second");
    item.setInnerText(L"2");
    EXPECT_FALSE(document.getElementById(L"second"));  // not in the page yet
    list.appendChild(item);
    EXPECT_EQ(document.getElementById(L"second"), item);
    EXPECT_EQ(list.innerHTML(), L"<li id=\"first\">1</li><li id=\"second\">2</li>");

    IHTMLElement first = document.getElementById(L"first");
    // After `removeNode` the handle tests false; it reads as empty and writes through it are
    // ignored.
    first.removeNode();
    EXPECT_FALSE(first);
    EXPECT_FALSE(document.getElementById(L"first"));
    EXPECT_EQ(first.innerText(), L"");
    first.setInnerText(L"ignored");  // a handle of a removed element changes nothing
    EXPECT_EQ(list.innerHTML(), L"<li id=\"second\">2</li>");

    // Replacing the outer markup with two elements invalidates the old handle and leaves two
    // children, both under the list.
    item.setOuterHTML(L"<li id=third>3</li><li id=fourth>4</li>");
    EXPECT_FALSE(item);
    EXPECT_EQ(list.children().size(), 2u);
    EXPECT_EQ(document.getElementById(L"fourth").parentElement(), list);
    // A tag name containing a space yields a handle that tests false.
    EXPECT_FALSE(document.createElement(L"bad name"));
}

TEST(HtmlDocumentTest, APageWithoutElementsIsAnEmptyPage) {
    // Empty, comment-only and whitespace-only markup must still serialize starting with a doctype.
    // The body handle is checked before use.
    for (const char* markup : {"", "<!-- only a note -->", "   "}) {
        HtmlDocument document(markup);
        EXPECT_FALSE(document.getElementById(L"x")) << markup;
        // `rfind(prefix, 0) == 0` tests whether the text starts with the prefix.
        EXPECT_EQ(document.html().rfind("<!DOCTYPE html>", 0), 0u) << markup;
        if (IHTMLElement body = document.body()) body.setInnerHTML(L"<p id=x>x</p>");
    }
}

// Replacing children gives new numbers no lower than the counter read beforehand. Passing
// `nextNodeId()` to a new document continues the count there.
TEST(HtmlDocumentTest, ElementNumbersAreNeverReused) {
    HtmlDocument document(page("<div id=d><b>x</b></div>"));
    IHTMLElement holder = document.getElementById(L"d");
    const os::HtmlNodeId before = document.nextNodeId();
    const os::HtmlNodeId oldChild = holder.children().at(0).nodeId();
    holder.setInnerHTML(L"<b>y</b>");
    const os::HtmlNodeId newChild = holder.children().at(0).nodeId();
    EXPECT_NE(newChild, oldChild);
    EXPECT_GE(newChild, before);
    HtmlDocument next("<p>x</p>", document.nextNodeId());
    EXPECT_GE(next.body().nodeId(), document.nextNodeId());
}

}  // namespace
