// The markup and data-exchange functions of the HTML dialog base: image buttons, the language
// list, attribute rewriting, brand messages, numbers and inner HTML, as the pages receive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray/dialogs/HarbinalTesting.h"

namespace {

using harbinaltest::HarbinalFixture;
using harbinaltest::TestDialog;

class HarbinalMarkupTest : public HarbinalFixture {
protected:
    // The skin library's language folder `folder` becomes the picked one.
    void pickSkinFolder(const std::string& folder) {
        // An empty file under the folder in the test machine's C: drive makes the scan find that
        // folder.
        writeMachineFile("drive_c/Kwz/" + folder + "/PanelSkin.dll/strings.txt", "");
        app.skinLibrary.setBase(L"C:\\Kwz");
        app.skinLibrary.setFile(L"PanelSkin.dll");
        app.skinLibrary.scanFolders();
        // The test stops unless pick returns 0 for this folder, before any markup uses it.
        ASSERT_EQ(app.skinLibrary.pick(std::wstring(folder.begin(), folder.end())), 0u);
    }

    // Runs `fill` as the dialog's page filling, once filling and once saving.
    void exchange(TestDialog& dialog, std::function<void(TestDialog&, os::CDataExchange*)> fill, bool save = false) {
        // The dialog's page filling runs this function during UpdateData.
        dialog.fill = std::move(fill);
        // FALSE fills the page from the data; TRUE saves from the page into the data.
        dialog.UpdateData(save ? os::TRUE : os::FALSE);
        // Cleared, so a later UpdateData cannot run a function whose captured references have
        // gone.
        dialog.fill = nullptr;
    }
};

// The arguments of one BuildImageHtml call and the exact markup it must produce.
struct ImageCase {
    const char* what;
    const wchar_t* image;
    const wchar_t* hoverImage;
    const wchar_t* buttonId;
    const wchar_t* tooltip;
    bool hiddenLabel;
    bool resetsRowSelection;
    const wchar_t* markup;
};

TEST_F(HarbinalMarkupTest, ImageButtonsCarryTheSkinImagesHoverScriptLabelAndTooltipAsAsked) {
    pickSkinFolder("EN_US");
    // The image address joins the picked skin folder and file; inside the hover script each
    // backslash is doubled for the script's string literal.
    const ImageCase cases[] = {
        {"everything", L"b_close.png", L"b_close_f2.png", L"Close", L"Close the window", true, true,
         L"<span class=\"collapsed\">Close</span><img src=\"res://EN_US\\PanelSkin.dll/b_close.png\" id=\"Close\" "
         L"onMouseDown=\"MM_resetSelectRow()\" onMouseOver=\"MM_swapImage('Close','','res://EN_US\\\\PanelSkin.dll/"
         L"b_close_f2.png',1)\" onMouseOut=\"MM_swapImgRestore()\" alt=\"Close the window\" border=\"0\">"},
        {"no hover image: no mouse-over and mouse-out", L"b_ok.png", L"", L"OK", L"OK", false, false,
         L"<img src=\"res://EN_US\\PanelSkin.dll/b_ok.png\" id=\"OK\" alt=\"OK\" border=\"0\">"},
        {"no tooltip: no alternative text", L"b_trust.png", L"b_trust_f2.png", L"Trust", L"", false, false,
         L"<img src=\"res://EN_US\\PanelSkin.dll/b_trust.png\" id=\"Trust\" onMouseOver=\"MM_swapImage('Trust','','"
         L"res://EN_US\\\\PanelSkin.dll/b_trust_f2.png',1)\" onMouseOut=\"MM_swapImgRestore()\" border=\"0\">"},
        {"row reset without label", L"b_delete.png", L"", L"Delete", L"", false, true,
         L"<img src=\"res://EN_US\\PanelSkin.dll/b_delete.png\" id=\"Delete\" onMouseDown=\"MM_resetSelectRow()\" "
         L"border=\"0\">"},
    };
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    for (const ImageCase& row : cases) {
        // Starts with text, so the check shows the markup replaces the output rather than being
        // appended to it.
        std::wstring out = L"left over";
        dialog->BuildImageHtml(out, row.image, row.hoverImage, row.buttonId, row.tooltip, row.hiddenLabel,
                               row.resetsRowSelection);
        EXPECT_EQ(out, row.markup) << row.what;
    }
    dialog->RequestClose();
    runQueued();
}

// A quote or a backslash in the skin's folder must neither end the hover script's string nor the
// attribute: the whole address is escaped for the script, then for the attribute.
TEST_F(HarbinalMarkupTest, HoverImagesWorkUnderAnyInstallationFolder) {
    // A folder with a quote and an ampersand.
    pickSkinFolder("IT'S&CO");
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    std::wstring out;
    dialog->BuildImageHtml(out, L"b_close.png", L"b_close_f2.png", L"Close", L"", false, false);
    // In src only & becomes &amp;; in the script the quote becomes \' and the backslash \\, then &
    // becomes &amp; for the attribute.
    EXPECT_EQ(out,
              L"<img src=\"res://IT'S&amp;CO\\PanelSkin.dll/b_close.png\" id=\"Close\" onMouseOver=\"MM_swapImage("
              L"'Close','','res://IT\\'S&amp;CO\\\\PanelSkin.dll/b_close_f2.png',1)\" "
              L"onMouseOut=\"MM_swapImgRestore()\" border=\"0\">");

    // What the page's script gets: one string literal holding the whole address.
    dialog->GetElement(L"holder").setInnerHTML(out);
    const os::IHTMLElement image = dialog->GetElement(L"Close");
    // Once the page has parsed the attribute, &amp; is & again while the script's escapes remain,
    // so the script sees one complete string.
    EXPECT_EQ(image.getAttribute(L"onMouseOver").value_or(L""),
              L"MM_swapImage('Close','','res://IT\\'S&CO\\\\PanelSkin.dll/b_close_f2.png',1)");
    EXPECT_EQ(image.getAttribute(L"src").value_or(L""), L"res://IT'S&CO\\PanelSkin.dll/b_close.png");
    dialog->RequestClose();
    runQueued();
}

TEST_F(HarbinalMarkupTest, TooltipsComeFromTheMessageLibraryAndButtonNamesMakeBothImages) {
    // The tooltip below is looked up by message id, so the sample texts must be loaded.
    traytest::SampleTexts texts;
    pickSkinFolder("EN_US");
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    std::wstring withTooltip;
    dialog->BuildImageHtmlWithTooltip(withTooltip, L"b_ok.png", L"", L"OK", 0x70139, false, false);
    EXPECT_EQ(withTooltip, L"<img src=\"res://EN_US\\PanelSkin.dll/b_ok.png\" id=\"OK\" alt=\"KWZ TPN\" border=\"0\">");
    std::wstring withoutTooltip;
    // Message id 0 gives no tooltip, so no alt attribute is written.
    dialog->BuildImageHtmlWithTooltip(withoutTooltip, L"b_ok.png", L"", L"OK", 0, false, false);
    EXPECT_EQ(withoutTooltip, L"<img src=\"res://EN_US\\PanelSkin.dll/b_ok.png\" id=\"OK\" border=\"0\">");
    std::wstring button;
    // From the base name "b_trust" come both b_trust.png and the hover image b_trust_f2.png; true
    // adds the hidden label.
    dialog->BuildImageButtonHtml(button, L"b_trust", L"Trust", 0, true, false);
    EXPECT_EQ(button, L"<span class=\"collapsed\">Trust</span><img src=\"res://EN_US\\PanelSkin.dll/b_trust.png\" "
                      L"id=\"Trust\" onMouseOver=\"MM_swapImage('Trust','','res://EN_US\\\\PanelSkin.dll/"
                      L"b_trust_f2.png',1)\" onMouseOut=\"MM_swapImgRestore()\" border=\"0\">");
    dialog->RequestClose();
    runQueued();
}

TEST_F(HarbinalMarkupTest, AButtonTableFillsEachContainerAndASavingExchangeWritesNothing) {
    pickSkinFolder("EN_US");
    // Each row gives image, hover image, button id, tooltip message, hidden label, row reset and
    // the id of the element that receives the button.
    static const tray::ButtonTableRow rows[] = {
        {L"b_close.png", L"b_close_f2.png", L"Close", 0, true, false, L"buttons"},
        {L"b_ok.png", L"", L"OK", 0, false, true, L"holder"},
    };
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Saving writes no markup into the containers.
    exchange(*dialog, [](TestDialog& d, os::CDataExchange* x) { d.DDX_ButtonTable(x, rows, 2); }, true);
    EXPECT_EQ(dialog->GetElement(L"buttons").innerHTML(), L"");

    // A count of 0 uses no row.
    exchange(*dialog, [](TestDialog& d, os::CDataExchange* x) { d.DDX_ButtonTable(x, rows, 0); });
    EXPECT_EQ(dialog->GetElement(L"buttons").innerHTML(), L"");

    exchange(*dialog, [](TestDialog& d, os::CDataExchange* x) { d.DDX_ButtonTable(x, rows, 2); });
    const os::IHTMLElement close = dialog->GetElement(L"Close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close.parentElement().id(), L"buttons");
    // The page reports attribute names in lower case.
    EXPECT_EQ(close.getAttribute(L"onmouseout").value_or(L""), L"MM_swapImgRestore()");
    // The container's text is the hidden label's text, since the image has none.
    EXPECT_EQ(dialog->GetElement(L"buttons").innerText(), L"Close");  // the hidden label
    const os::IHTMLElement ok = dialog->GetElement(L"OK");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.parentElement().id(), L"holder");
    EXPECT_EQ(ok.getAttribute(L"onmousedown").value_or(L""), L"MM_resetSelectRow()");
    // The OK row has no hover image, so it gets no mouse-over script.
    EXPECT_FALSE(ok.getAttribute(L"onmouseover"));
    dialog->RequestClose();
    runQueued();
}

TEST_F(HarbinalMarkupTest, TheLanguageListOffersTheAvailableLabelsEscapedWithTheChosenOneSelected) {
    // Only EN_US and DE_DE exist as folders.
    for (const char* folder : {"EN_US", "DE_DE"}) writeMachineFile(std::string("drive_c/Labels/") + folder + "/PanelTexts.dll", "");
    vq::LanguagePickedFile labels(L"C:\\Labels", L"PanelTexts.dll");
    labels.scanFolders();
    labels.addLabel(L"EN_US", L"English");
    labels.addLabel(L"DE_DE", L"Deutsch <de>");
    // A label whose folder is missing is left out of the list.
    labels.addLabel(L"FR_FR", L"Fran\u00e7ais");  // no folder: not offered
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    std::wstring out;
    // The result is the number of options written; the label's text is escaped, and only the
    // chosen code is selected.
    EXPECT_EQ(dialog->BuildSelectHtml(out, labels, L"languageSelect", L"EN_US"), 2);
    EXPECT_EQ(out, L"<select size=\"1\" name=\"languageSelect\"><option value=\"DE_DE\">Deutsch &lt;de&gt;"
                   L"<option value=\"EN_US\" selected>English</select>");

    vq::LanguagePickedFile none(L"C:\\Labels", L"PanelTexts.dll");
    none.scanFolders();
    // With no labels the list is written empty and 0 is returned; the output from the last call is
    // replaced.
    EXPECT_EQ(dialog->BuildSelectHtml(out, none, L"languageSelect", L"EN_US"), 0);
    EXPECT_EQ(out, L"<select size=\"1\" name=\"languageSelect\"></select>");
    dialog->RequestClose();
    runQueued();
}

TEST_F(HarbinalMarkupTest, FindFirstOfPrefersTheFirstWhiteSpaceBeforeTheCharacterFound) {
    struct Case {
        const wchar_t* text;
        int start;
        bool preferWhitespace;
        int index;
    };
    // "a b>c" finds '>' at 3, or with the preference the space at 1; " x>" gives 2, so the space
    // at the start position is not taken; not found, an empty text or a start beyond the end give
    // -1.
    const Case cases[] = {
        {L"a b>c", 0, false, 3}, {L"a b>c", 0, true, 1},  {L"ab>c d", 0, true, 2}, {L" x>", 0, true, 2},
        {L"abc", 0, true, -1},   {L"a>b>c", 2, false, 3}, {L"", 0, false, -1},     {L"ab", 5, false, -1},
        {L"a=b\tc>", 2, true, 3},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(tray::CHarbinalDlg::FindFirstOf(row.text, L">", row.start, row.preferWhitespace), row.index)
            << harbinaltest::narrow(row.text) << " from " << row.start;
    }
}

struct AttributeCase {
    const char* what;
    const wchar_t* markup;
    const wchar_t* value;
    const wchar_t* result;
};

TEST_F(HarbinalMarkupTest, AnAttributeIsRewrittenInTheMarkupOnlyWhereItsWholeOldTextIsFound) {
    const AttributeCase cases[] = {
        {"quoted value; quotes in the new one become entities", L"<img alt=\"old text\" src=\"i.png\">",
         L"Help \"now\"", L"<img alt=\"Help &quot;now&quot;\" src=\"i.png\">"},
        {"every occurrence of the old text", L"<img alt=\"a\" id=\"x\"><img alt=\"a\" id=\"y\">", L"b",
         L"<img alt=\"b\" id=\"x\"><img alt=\"b\" id=\"y\">"},
        {"a value without quotes ends at the first white space", L"<span>alt=plain words</span>", L"x",
         L"<span>alt=\"x\" words</span>"},
        {"no such attribute", L"<img src=\"i.png\">", L"x", L"<img src=\"i.png\">"},
        {"no closing quote: nothing changes", L"<span>alt=\"open</span>", L"x", L"<span>alt=\"open</span>"},
        {"no end of an unquoted value: nothing changes", L"alt=open", L"x", L"alt=open"},
        {"no equals sign", L"<span>alt</span>", L"x", L"<span>alt</span>"},
        {"an empty element", L"", L"x", L""},
    };
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    for (const AttributeCase& row : cases) {
        // A copy that lives for the whole row, since the lambda captures it by reference.
        const std::wstring value = row.value;
        // The holder is reset before each exchange, so every row starts from its own markup.
        dialog->GetElement(L"holder").setInnerHTML(row.markup);
        exchange(*dialog, [&](TestDialog& d, os::CDataExchange* x) {
            d.DDX_InnerHtmlAttribute(x, L"holder", L"alt", value);
        });
        EXPECT_EQ(dialog->GetElement(L"holder").innerHTML(), row.result) << row.what;
        // Saving never writes.
        dialog->GetElement(L"holder").setInnerHTML(row.markup);
        exchange(*dialog, [&](TestDialog& d, os::CDataExchange* x) {
            d.DDX_InnerHtmlAttribute(x, L"holder", L"alt", value);
        }, true);
        EXPECT_EQ(dialog->GetElement(L"holder").innerHTML(), row.markup) << row.what << ", saving";
    }
    dialog->RequestClose();
    runQueued();
}

TEST_F(HarbinalMarkupTest, InnerHtmlIsWrittenWhenFillingAndEmptyOnlyWhenAllowed) {
    struct Case {
        const char* what;
        const wchar_t* html;
        bool allowEmpty;
        bool save;
        const wchar_t* result;
    };
    const Case cases[] = {
        {"markup", L"<b>bold</b>", false, false, L"<b>bold</b>"},
        {"empty, not allowed: the page keeps its text", L"", false, false, L"7"},
        {"empty, allowed", L"", true, false, L""},
        {"saving writes nothing", L"<b>bold</b>", true, true, L"7"},
    };
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    for (const Case& row : cases) {
        // Each row starts from "7", so a result of "7" means nothing was written.
        dialog->GetElement(L"count").setInnerHTML(L"7");
        exchange(*dialog, [&](TestDialog& d, os::CDataExchange* x) { d.DDX_ElementHtml(x, L"count", row.html, row.allowEmpty); },
                 row.save);
        EXPECT_EQ(dialog->GetElement(L"count").innerHTML(), row.result) << row.what;
    }
    dialog->RequestClose();
    runQueued();
}

TEST_F(HarbinalMarkupTest, NumbersAreWrittenInDecimalAndAMissingOneLeavesTheElementEmptyWithALogLine) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The largest DWORD must come out in full, in decimal.
    const os::DWORD largest = 4294967295u;
    exchange(*dialog, [&](TestDialog& d, os::CDataExchange* x) { d.SafeInnerText(x, L"count", &largest); });
    EXPECT_EQ(dialog->GetElement(L"count").innerText(), L"4294967295");
    EXPECT_TRUE(log.lines().empty());
    // A missing value empties the element and writes one log line.
    exchange(*dialog, [&](TestDialog& d, os::CDataExchange* x) { d.SafeInnerText(x, L"count", nullptr); });
    EXPECT_EQ(dialog->GetElement(L"count").innerText(), L"");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Line=310. SafeInnerText encountered a bad value."}));
    dialog->RequestClose();
    runQueued();
}

// A library without a brand message must leave the page's own text, not the formatter's error text.
TEST_F(HarbinalMarkupTest, BrandMessagesFillOnlyTheSlotsTheLibraryHasTextsFor) {
    // A message file that has a text only for the first brand slot.
    writeMachineFile("drive_c/Brand/PanelTexts.dll/messages.txt", "[0x0409]\n0x7013B=<b>Brand</b> one\n");
    vq::MsgFormatter* formatter = vq::MsgFormatter::get();
    os::HMODULE messages = os::LoadLibraryW(L"C:\\Brand\\PanelTexts.dll");
    ASSERT_NE(messages, nullptr) << os::GetLastError();
    // The shared formatter is pointed at this library and language before any dialog reads from
    // it.
    formatter->initialize(0);
    formatter->setModule(messages);
    formatter->setLanguageId(0x0409);

    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Saving leaves the page's own text in place.
    exchange(*dialog, [](TestDialog& d, os::CDataExchange* x) { d.DDX_BrandMessages(x); }, true);
    EXPECT_EQ(dialog->GetElement(L"brand_msg1").innerHTML(), L"own brand text");
    exchange(*dialog, [](TestDialog& d, os::CDataExchange* x) { d.DDX_BrandMessages(x); });
    EXPECT_EQ(dialog->GetElement(L"brand_msg1").innerHTML(), L"<b>Brand</b> one");
    // The library has no text for the second slot, so the page keeps its own.
    EXPECT_EQ(dialog->GetElement(L"brand_msg2").innerHTML(), L"second brand text");
    dialog->RequestClose();
    runQueued();
    // The formatter is shared, so its module is freed and it is marked unloaded before later tests
    // use it.
    formatter->freeModule();
    formatter->setLoaded(false);
}

}  // namespace
