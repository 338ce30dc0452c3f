// What an HTML dialog tells the session's desktop: the page once when the window is shown, then
// only patches of the changes the dialog makes, addressed by the numbers it gave the elements.
#include <gtest/gtest.h>

#include <regex>

#include "SampleDialog.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/System.h"

namespace {

using htmltest::HtmlDialogFixture;
using htmltest::SampleDialog;
using nlohmann::json;

// Adds to HtmlDialogFixture a step that shows the sample dialog, and the prefix under which the
// desktop addresses that dialog's resources.
class HtmlDialogDesktopTest : public HtmlDialogFixture {
protected:
    // The sample dialog loaded and shown; `desktop` has its page.
    void show(SampleDialog& dialog) {
        ASSERT_TRUE(dialog.Create(htmltest::SAMPLE_TEMPLATE)) << os::GetLastError();
        // The queue runs while the window is still hidden, so the assertion below checks that
        // loading the page alone sends nothing.
        runQueued();
        ASSERT_TRUE(desktop.sent.empty());  // not shown yet
        dialog.ShowWindow(os::SW_SHOW);
        // Showing sends the page at once, without a turn of the loop, as the dialog's first
        // message.
        ASSERT_EQ(desktop.sent.size(), 1u);
        // Cleared so each test sees only what its own steps log.
        log.clear();
    }
    std::string prefix(SampleDialog& dialog) { return desktop.resourcePrefix(dialog.GetSafeHwnd()); }
};

TEST_F(HtmlDialogDesktopTest, TheShownPageNumbersEveryElementAndAddressesItsResourcesThroughTheDesktop) {
    SampleDialog dialog(log);
    show(dialog);
    const json& document = desktop.sent.at(0);
    EXPECT_EQ(document["type"], "dialog.document");
    // seq numbers a dialog's messages from 1; the first page is 1, and each later message takes
    // the next number.
    EXPECT_EQ(document["seq"], 1);
    EXPECT_EQ(document["window"], os::protocol::windowText(reinterpret_cast<std::uintptr_t>(dialog.GetSafeHwnd())));
    // The libraries the page's resources come from, each by its full path, in the order the
    // desktop addresses them.
    EXPECT_EQ(document["libraries"], json({"C:\\Program Files\\Kwz\\PanelShared.dll", "C:\\Program Files\\Kwz\\PanelSkin.dll"}));
    EXPECT_EQ(document["contextMenus"], json({"control"}));

    const std::string html = document["html"];
    const std::string at = prefix(dialog);
    // rfind from position 0 checks that the html starts with this text.
    EXPECT_EQ(html.rfind("<!DOCTYPE html><html data-vq-node=\"", 0), 0u) << html;
    EXPECT_NE(html.find("<head data-vq-node=\"2\"><base href=\"" + at + "res/0/\">"), std::string::npos) << html;
    EXPECT_NE(html.find("src=\"" + at + "res/1/b_trust.png\""), std::string::npos) << html;
    EXPECT_NE(html.find("onmouseover=\"MM_swapImage('Trust','','" + at + "res/1/b_trust_f2.png',1)\""), std::string::npos)
        << html;
    EXPECT_NE(html.find("src=\"logo.png\""), std::string::npos) << html;  // resolves through the base
    EXPECT_EQ(html.find("res://"), std::string::npos) << html;
    // Every element carries its number, the one the host knows it by.
    const std::regex tag("<[a-z]+");
    // "<!DOCTYPE" and closing tags start with a character outside a-z, so both patterns count
    // opening tags only, and the second counts those whose first attribute is the number.
    const std::regex numberedTag("<[a-z]+ data-vq-node=\"[0-9]+\"");
    const auto tags = std::distance(std::sregex_iterator(html.begin(), html.end(), tag), std::sregex_iterator());
    const auto numbered = std::distance(std::sregex_iterator(html.begin(), html.end(), numberedTag), std::sregex_iterator());
    EXPECT_EQ(numbered, tags - 1);  // all but the <base> the host adds
    const os::IHTMLElement count = dialog.GetElement(L"count");
    // The number in the html is the same one nodeId gives, which is how patches name elements.
    EXPECT_NE(html.find("<span data-vq-node=\"" + std::to_string(count.nodeId()) + "\" id=\"count\">"), std::string::npos);
}

TEST_F(HtmlDialogDesktopTest, ChangingOneElementSendsOnePatchOfThatElementNotThePage) {
    SampleDialog dialog(log);
    show(dialog);
    const os::IHTMLElement count = dialog.GetElement(L"count");
    dialog.GetElement(L"count").setInnerText(L"42");
    // Changes go out when the loop runs, not when they are made.
    runQueued();

    ASSERT_EQ(desktop.sent.size(), 2u);
    const json& patch = desktop.sent.at(1);
    EXPECT_EQ(patch, json({{"type", "dialog.patch"},
                           {"window", desktop.sent.at(0)["window"]},
                           {"seq", 2},
                           {"patches", json::array({{{"node", count.nodeId()}, {"op", "inner"}, {"html", "42"}}})}}));
    const std::size_t patchBytes = patch.dump().size();
    const std::size_t pageBytes = desktop.sent.at(0).dump().size();
    // The patch must stay under 150 bytes and under an eighth of the page's serialized size.
    EXPECT_LT(patchBytes, 150u);
    EXPECT_LT(patchBytes * 8, pageBytes) << patchBytes << " bytes of patch, " << pageBytes << " of page";
}

TEST_F(HtmlDialogDesktopTest, ChangesOfOneTurnOfTheLoopGoTogetherInTheirOrder) {
    SampleDialog dialog(log);
    show(dialog);
    os::IHTMLElement holder = dialog.GetElement(L"holder");
    // The new image names a library the page did not name before; its address is rewritten to the
    // prefix and the library joins the list.
    holder.setInnerHTML(L"<img id=\"added\" src=\"res://C:\\Program Files\\Kwz\\PanelNew.dll/n.png\">");
    const os::IHTMLElement added = dialog.GetElement(L"added");
    // Read before the element is removed, because the remove patch names it by this number.
    const os::HtmlNodeId next = dialog.GetElement(L"next").nodeId();
    dialog.GetElement(L"agree").setChecked(true);
    dialog.GetElement(L"name").setValue(L"v");
    dialog.GetElement(L"trust_link").setClassName(L"Trust on");
    dialog.GetElement(L"jump").removeAttribute(L"href");
    dialog.GetElement(L"next").removeNode();
    // One turn of the loop sends all the changes above as a single message, with their patches in
    // the order the changes were made.
    runQueued();

    ASSERT_EQ(desktop.sent.size(), 2u);
    const json& message = desktop.sent.at(1);
    const std::string at = prefix(dialog);
    EXPECT_EQ(message["patches"],
              json::array({{{"node", holder.nodeId()},
                            {"op", "inner"},
                            {"html", "<img data-vq-node=\"" + std::to_string(added.nodeId()) + "\" id=\"added\" src=\"" + at +
                                         "res/2/n.png\">"}},
                           {{"node", dialog.GetElement(L"agree").nodeId()}, {"op", "checked"}, {"value", true}},
                           {{"node", dialog.GetElement(L"name").nodeId()}, {"op", "value"}, {"value", "v"}},
                           {{"node", dialog.GetElement(L"trust_link").nodeId()}, {"op", "attr"}, {"name", "class"}, {"value", "Trust on"}},
                           {{"node", dialog.GetElement(L"jump").nodeId()}, {"op", "attr"}, {"name", "href"}, {"value", nullptr}},
                           {{"node", next}, {"op", "remove"}}}));
    // The page named a library it did not before: the desktop gets the whole list again.
    EXPECT_EQ(message["libraries"].size(), 3u);
}

// A page may name a library relative to the current directory, where LoadLibrary would find it
// (the tray's skin in its language folder); the desktop learns it by its full path.
TEST_F(HtmlDialogDesktopTest, ALibraryNamedRelativeToTheCurrentDirectoryReachesTheDesktopByItsFullPath) {
    SampleDialog dialog(log);
    show(dialog);
    wchar_t previous[os::MAX_PATH] = {};
    ASSERT_GT(os::GetCurrentDirectoryW(os::MAX_PATH, previous), 0u);
    // The page then names a library relative to this directory.
    ASSERT_TRUE(os::SetCurrentDirectoryW(L"C:\\Program Files\\Kwz"));
    dialog.GetElement(L"holder").setInnerHTML(L"<img id=\"skin\" src=\"res://EN_US\\PanelSkin.dll/b.png\">");
    runQueued();
    // Restored before any ASSERT, which would return early and leave later tests in the changed
    // directory; it stays changed until after runQueued, so both the change and its sending see
    // it.
    os::SetCurrentDirectoryW(previous);
    ASSERT_EQ(desktop.sent.size(), 2u);
    EXPECT_EQ(desktop.sent.at(1)["libraries"].back(), "C:\\Program Files\\Kwz\\EN_US\\PanelSkin.dll");
}

TEST_F(HtmlDialogDesktopTest, AnElementMadeOutsideThePageIsSentWhenItIsPlacedNotBefore) {
    SampleDialog dialog(log);
    show(dialog);
    // createElement gives a numbered element outside the page; changes to it send nothing, so only
    // one message is still there after the turn.
    os::IHTMLElement item = dialog.GetDocument()->createElement(L"p");
    item.setAttribute(L"id", L"made");
    item.setInnerText(L"new");
    runQueued();
    EXPECT_EQ(desktop.sent.size(), 1u);

    os::IHTMLElement holder = dialog.GetElement(L"holder");
    // Placing it sends one inner patch of the holder, with the element's number and content
    // already in it.
    holder.appendChild(item);
    runQueued();
    ASSERT_EQ(desktop.sent.size(), 2u);
    EXPECT_EQ(desktop.sent.at(1)["patches"],
              json::array({{{"node", holder.nodeId()},
                            {"op", "inner"},
                            {"html", "<p data-vq-node=\"" + std::to_string(item.nodeId()) + "\" id=\"made\">new</p>"}}}));
}

TEST_F(HtmlDialogDesktopTest, ValuesTypedAtTheDesktopComeNotBackAsPatches) {
    SampleDialog dialog(log);
    show(dialog);
    os::protocol::DialogInput click = htmltest::desktopInput(dialog, L"trust_link", "click");
    os::protocol::DialogInputValue typed;
    typed.node = dialog.GetElement(L"name").nodeId();
    typed.value = "typed";
    typed.checked = false;
    click.values = {typed};
    // The typed value is written into the page before the click is handled; because it came from
    // the desktop, no patch is sent back, and the count of messages stays at 1.
    ASSERT_TRUE(os::detail::deliverHtmlDialogInput(click));
    runQueued();
    EXPECT_EQ(dialog.GetElement(L"name").value(), L"typed");
    EXPECT_EQ(desktop.sent.size(), 1u);
}

TEST_F(HtmlDialogDesktopTest, AHiddenDialogSendsNothingAndIsShownAgainWithItsWholePage) {
    SampleDialog dialog(log);
    show(dialog);
    // While hidden, the change below sends nothing.
    dialog.ShowWindow(os::SW_HIDE);
    dialog.GetElement(L"count").setInnerText(L"7");
    runQueued();
    EXPECT_EQ(desktop.sent.size(), 1u);
    // Showing the dialog again sends the whole page with the change in it, numbered 2, next after
    // the first page.
    dialog.ShowWindow(os::SW_SHOW);
    ASSERT_EQ(desktop.sent.size(), 2u);
    EXPECT_EQ(desktop.sent.at(1)["type"], "dialog.document");
    EXPECT_EQ(desktop.sent.at(1)["seq"], 2);
    EXPECT_NE(desktop.sent.at(1)["html"].get<std::string>().find("id=\"count\">7</span>"), std::string::npos);
}

TEST_F(HtmlDialogDesktopTest, ADesktopConnectedAnewGetsTheWholePageOfEveryShownDialog) {
    SampleDialog shown(log);
    show(shown);
    SampleDialog hidden(log);
    ASSERT_TRUE(hidden.Create(htmltest::SAMPLE_TEMPLATE));
    runQueued();
    // Cleared so that index 0 is the first message sent from here on.
    desktop.sent.clear();
    shown.GetElement(L"count").setInnerText(L"9");

    // The count's pending patch is flushed first as seq 2, then the page follows as seq 3; the
    // dialog that was never shown gets nothing.
    os::detail::resendHtmlDialogPages();
    runQueued();
    // The change made before goes as its patch, then the page follows with it.
    ASSERT_EQ(desktop.sent.size(), 2u);
    EXPECT_EQ(desktop.sent.at(0)["type"], "dialog.patch");
    EXPECT_EQ(desktop.sent.at(1)["type"], "dialog.document");
    EXPECT_EQ(desktop.sent.at(1)["seq"], 3);
    EXPECT_EQ(desktop.sent.at(1)["window"], os::protocol::windowText(reinterpret_cast<std::uintptr_t>(shown.GetSafeHwnd())));
    EXPECT_NE(desktop.sent.at(1)["html"].get<std::string>().find("id=\"count\">9</span>"), std::string::npos);
}

struct MalformedInput {
    const char* what;
    json action;
};

TEST(HtmlDialogMessagesTest, MalformedInputFromTheDesktopIsRefused) {
    // A valid input with fields of each kind; each malformed case below breaks one of them.
    const json good = {{"action", "dialog.event"}, {"window", "0x00000000000000a1"}, {"node", 12}, {"event", "keydown"},
                       {"key", 13}, {"shift", true}, {"values", json::array({{{"node", 5}, {"value", "typed"}, {"selectedIndex", 1}}})}};
    os::protocol::DialogInput input;
    std::string error;
    ASSERT_TRUE(os::protocol::readDialogInput(good, input, error)) << error;
    // The window is read as hex from exactly 16 digits, so "0x00000000000000a1" gives 0xa1, while
    // the shorter "0xa1" is refused below.
    EXPECT_EQ(input.window, 0xa1u);
    EXPECT_EQ(input.node, 12u);
    EXPECT_EQ(input.key, 13u);
    EXPECT_TRUE(input.shift);
    ASSERT_EQ(input.values.size(), 1u);
    EXPECT_EQ(input.values[0].value, std::optional<std::string>("typed"));
    EXPECT_EQ(input.values[0].selectedIndex, std::optional<long>(1));
    // Writing the input back gives the same values list, so reading and writing agree for this
    // input.
    EXPECT_EQ(os::protocol::dialogInputAction(input)["values"], good["values"]);

    // Copies the good input and replaces or adds one field; "ctrl" is absent from good, so that
    // case adds it.
    auto with = [&](const char* field, json value) {
        json action = good;
        action[field] = std::move(value);
        return action;
    };
    const MalformedInput cases[] = {
        {"another action", with("action", "dialog.ack")},
        {"short window", with("window", "0xa1")},
        {"window not hex", with("window", "0x00000000000000g1")},
        {"node zero", with("node", 0)},
        {"node too large", with("node", 5000000000LL)},
        {"node as text", with("node", "12")},
        {"unknown event", with("event", "submit")},
        {"key beyond a byte", with("key", 256)},
        {"modifier not a flag", with("ctrl", 1)},
        {"values not a list", with("values", json::object())},
        {"value without node", with("values", json::array({{{"value", "x"}}}))},
        {"value of a wrong kind", with("values", json::array({{{"node", 5}, {"checked", "yes"}}}))},
        {"too many values", with("values", json(std::vector<json>(os::protocol::MAX_DIALOG_VALUES + 1, {{"node", 1}})))},
    };
    for (const MalformedInput& malformed : cases) {
        // Cleared so each case must set its own error text for the check below.
        error.clear();
        EXPECT_FALSE(os::protocol::readDialogInput(malformed.action, input, error)) << malformed.what;
        EXPECT_FALSE(error.empty()) << malformed.what;
    }
}

}  // namespace
