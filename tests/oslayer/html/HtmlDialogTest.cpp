/*
 * Tests an HTML-backed dialog: its data exchange with the page, how desktop input becomes handler
 * calls, navigation between pages, and its modeless and modal lifetimes. The fixture supplies a
 * shared `log` and `runQueued`, and `SampleDialog` writes one string into `log` for each event it
 * handles. A typical test calls `Create` or `DoModal` and hands desktop input to
 * `deliverHtmlDialogInput`. For modeless dialogs the handlers run only once `runQueued` drains the
 * queue, and the test then compares the whole log in order.
 */
#include "os/HtmlDialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SampleDialog.h"
#include "os/Errors.h"
#include "os/Threads.h"

namespace {

using htmltest::EventLog;
using htmltest::HtmlDialogFixture;
using htmltest::SampleDialog;
using os::detail::deliverHtmlDialogInput;

// Adds a helper that brings a modeless dialog to its loaded state so each test starts from the
// same point.
class HtmlDialogTest : public HtmlDialogFixture {
protected:
    // A modeless sample dialog with its page loaded; the log starts empty.
    void open(SampleDialog& dialog) {
        // An ASSERT failing here leaves only this helper; gtest still runs the rest of the calling
        // test.
        ASSERT_TRUE(dialog.Create(htmltest::SAMPLE_TEMPLATE)) << os::GetLastError();
        // The page loads only when queued work runs, so the document check below must come after
        // this.
        runQueued();
        ASSERT_NE(dialog.GetDocument(), nullptr);
        // Clearing here keeps the events of opening out of each test's expected log.
        log.clear();
    }
};

// `Create` returns before the page exists: the first exchange runs with no page, and the load,
// `init dialog` and the filled exchange follow only after `runQueued`.
TEST_F(HtmlDialogTest, TheFirstExchangeComesBeforeThePageThenDocumentCompleteThenTheFilledPage) {
    SampleDialog dialog(log);
    ASSERT_TRUE(dialog.Create(htmltest::SAMPLE_TEMPLATE)) << os::GetLastError();
    EXPECT_EQ(dialog.GetDocument(), nullptr);
    EXPECT_EQ(dialog.name, L"nobody");  // no page: the exchange left it alone
    runQueued();

    EXPECT_EQ(log, (EventLog{"exchange fill, no page", "before navigate 130", "init dialog", "document complete 130",
                             "exchange fill, page"}));
    EXPECT_EQ(dialog.GetElement(L"title").innerText(), L"Sample title");
    EXPECT_EQ(dialog.GetElement(L"name").value(), L"nobody");
    // The URL is the resource library's path followed by the page's resource number, 130.
    EXPECT_EQ(dialog.GetCurrentUrl(), L"res://C:\\Program Files\\Kwz\\PanelShared.dll/130");
}

// `UpdateData(TRUE)` copies the page into the members and `UpdateData(FALSE)` copies the members
// back into the page.
TEST_F(HtmlDialogTest, UpdateDataReadsThePageBackAndFillsItAgain) {
    SampleDialog dialog(log);
    open(dialog);
    dialog.GetElement(L"agree").setChecked(true);
    dialog.GetElement(L"name").setValue(L"typed");
    // Option index 1 is read back as the language code "de".
    dialog.GetElement(L"languageSelect").setSelectedIndex(1);
    ASSERT_TRUE(dialog.UpdateData(os::TRUE));
    EXPECT_EQ(dialog.agree, 1);
    EXPECT_EQ(dialog.name, L"typed");
    EXPECT_EQ(dialog.language, L"de");

    dialog.agree = 0;
    // The title is filled as text, so the tags must come back unparsed.
    dialog.titleText = L"<b>not markup</b>";
    ASSERT_TRUE(dialog.UpdateData(os::FALSE));
    EXPECT_FALSE(dialog.GetElement(L"agree").checked());
    EXPECT_EQ(dialog.GetElement(L"title").innerText(), L"<b>not markup</b>");
}

// Checks that a click runs the target's handler row first, then its ancestors' rows, that markup
// inserted after the load takes part, and that an anchor's own navigation (`130#`) comes after all
// its handlers.
TEST_F(HtmlDialogTest, ClicksGoToTheTargetFirstThenItsAncestorsAlsoOnElementsInsertedAfterTheLoad) {
    SampleDialog dialog(log);
    open(dialog);
    dialog.GetElement(L"holder").setInnerHTML(L"<span id=\"inserted\"><b id=\"inner\">x</b></span>");

    // Delivery only queues the input and returns whether it was accepted; nothing is logged until
    // `runQueued`.
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"inner", "click")));
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"Trust", "click")));
    runQueued();
    EXPECT_EQ(log, (EventLog{"pre-translate button", "inserted on inner matched inserted", "page on inner matched body",
                             "pre-translate button", "trust on Trust matched trust_link, name nobody",
                             "page on Trust matched body", "before navigate 130#"}));
}

// With `loadOnTrust` the trust handler loads page 131, and the rest of that click is dropped along
// with the old page.
TEST_F(HtmlDialogTest, AHandlerThatLoadsAnotherPageEndsTheEventThereItsElementsWentWithTheOldPage) {
    SampleDialog dialog(log);
    open(dialog);
    dialog.loadOnTrust = true;
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"Trust", "click")));
    runQueued();
    EXPECT_EQ(log, (EventLog{"pre-translate button", "trust on Trust matched trust_link, name nobody",
                             "before navigate 131", "document complete 131", "exchange fill, page"}))
        << "neither the ancestors' rows nor the anchor's navigation run on the old page";
    // "second" exists only on page 131, which shows the new page replaced the old one.
    EXPECT_TRUE(dialog.GetElement(L"second"));
}

// Checks that focus rows can match by class ("Trust" on `trust_link`) and by a single element
// ("name"), and that focusin and focusout are mapped to separate handlers.
TEST_F(HtmlDialogTest, FocusRowsByClassAndByOneElementFire) {
    SampleDialog dialog(log);
    open(dialog);
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"trust_link", "focusin")));
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"trust_link", "focusout")));
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"name", "focusin")));
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"name", "focusout")));
    runQueued();
    EXPECT_EQ(log, (EventLog{"focus in on trust_link class Trust", "focus out on trust_link", "name focus on name",
                             "name blur on name"}));
}

// Both keys reach pre-translate (the log shows 116 for F5 and 65 for 'A'), but only the key it
// does not swallow reaches the event map's key row.
TEST_F(HtmlDialogTest, AKeySwallowedByPreTranslateMessageNeverReachesTheEventMap) {
    SampleDialog dialog(log);
    open(dialog);
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"name", "keydown", os::VK_F5)));
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"name", "keydown", 'A')));
    runQueued();
    EXPECT_EQ(log, (EventLog{"pre-translate key 116", "pre-translate key 65", "key on name key 65"}));
}

// Form values carried with a click are written into the page before the handler runs, so the trust
// handler already sees the name typed at the desktop.
TEST_F(HtmlDialogTest, ValuesTypedAtTheDesktopAreInThePageWhenTheHandlerRuns) {
    SampleDialog dialog(log);
    open(dialog);
    os::protocol::DialogInput click = htmltest::desktopInput(dialog, L"trust_link", "click");
    os::protocol::DialogInputValue typed;
    typed.node = dialog.GetElement(L"name").nodeId();
    typed.value = "typed at the desktop";
    os::protocol::DialogInputValue chosen;
    chosen.node = dialog.GetElement(L"languageSelect").nodeId();
    chosen.selectedIndex = 1;
    click.values = {typed, chosen};
    ASSERT_TRUE(deliverHtmlDialogInput(click));
    // This second click is on the select itself; its handler runs after an exchange save and reads
    // "de" from the chosen index.
    os::protocol::DialogInput select = htmltest::desktopInput(dialog, L"languageSelect", "click");
    ASSERT_TRUE(deliverHtmlDialogInput(select));
    runQueued();
    EXPECT_EQ(log, (EventLog{"pre-translate button", "trust on trust_link matched trust_link, name typed at the desktop",
                             "page on trust_link matched body", "before navigate 130#", "pre-translate button",
                             "exchange save, page", "language on languageSelect de", "page on languageSelect matched body"}));
}

// A fragment link only logs a navigation and keeps the page, while a relative `.htm` link loads a
// page from the same library.
TEST_F(HtmlDialogTest, AnchorsNavigateAfterTheirClickHandlersAndAPageOfTheLibraryLoads) {
    SampleDialog dialog(log);
    open(dialog);
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"jump", "click")));
    runQueued();
    EXPECT_EQ(log, (EventLog{"pre-translate button", "jump on jump", "page on jump matched body", "before navigate 130#key7"}));
    EXPECT_TRUE(dialog.GetElement(L"jump"));  // a jump inside the page loads nothing

    log.clear();
    const os::HtmlNodeId oldNode = dialog.GetElement(L"next").nodeId();
    ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"next", "click")));
    runQueued();
    EXPECT_EQ(log, (EventLog{"pre-translate button", "page on next matched body", "before navigate 131.htm",
                             "document complete 131.htm", "exchange fill, page"}));
    const os::IHTMLElement second = dialog.GetElement(L"second");
    ASSERT_TRUE(second);
    // Element numbers keep counting up across a page load, so a number from the old page never
    // names an element of the new one.
    EXPECT_GT(second.nodeId(), oldNode);  // numbers go on across pages
}

// `reached` holds the events expected after the three that every click on "jump" logs.
struct AnchorCase {
    const wchar_t* href;
    EventLog reached;  // after the click handlers
};

TEST_F(HtmlDialogTest, AnAnchorNavigatesToItsTargetAndLoadsOnlyPagesOfResourceLibraries) {
    const AnchorCase cases[] = {
        {L"#key7", {"before navigate 130#key7"}},
        {L"javascript:Toggle(this)", {}},
        {L"https://example.com/help", {"before navigate help"}},
        {L"res://C:\\Program Files\\Kwz\\PanelShared.dll\\131.htm",
         {"before navigate 131.htm", "document complete 131.htm", "exchange fill, page"}},
        {L"132.htm", {"before navigate 132.htm", "document complete 132.htm", "exchange fill, page"}},
    };
    for (const AnchorCase& anchor : cases) {
        SampleDialog dialog(log);
        open(dialog);
        dialog.GetElement(L"jump").setAttribute(L"href", anchor.href);
        ASSERT_TRUE(deliverHtmlDialogInput(htmltest::desktopInput(dialog, L"jump", "click")));
        runQueued();
        EventLog expected{"pre-translate button", "jump on jump", "page on jump matched body"};
        // Expected log = the common handler events followed by this case's navigation events.
        expected.insert(expected.end(), anchor.reached.begin(), anchor.reached.end());
        EXPECT_EQ(log, expected) << SampleDialog::narrow(anchor.href);
        // Destroying the window ends each case, so the next case opens a fresh dialog.
        dialog.DestroyWindow();
    }
}

// A missing resource number fails at once with `ERROR_RESOURCE_NAME_NOT_FOUND`, queues no events
// and keeps the current page.
TEST_F(HtmlDialogTest, APageTheLibraryLacksIsRefusedByLoadFromResource) {
    SampleDialog dialog(log);
    open(dialog);
    EXPECT_FALSE(dialog.LoadFromResource(999));
    EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_NAME_NOT_FOUND);
    runQueued();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(dialog.GetElement(L"jump"));
}

TEST_F(HtmlDialogTest, InputTheDesktopsReaderDeliversFromItsThreadIsHandledOnTheDialogsThread) {
    // Starts a second thread once the page has loaded and delivers the trust click from there;
    // with `endOnTrust` the handler ends the modal loop with 7.
    struct Ending : SampleDialog {
        using SampleDialog::SampleDialog;
        std::thread reader;
        void OnDocumentComplete(os::LPCWSTR url) override {
            SampleDialog::OnDocumentComplete(url);
            os::protocol::DialogInput click = htmltest::desktopInput(*this, L"trust_link", "click");
            reader = os::startThread("desktop-reader", [click] { deliverHtmlDialogInput(click); });
        }
    } dialog(log);
    dialog.endOnTrust = true;
    EXPECT_EQ(dialog.DoModal(), 7);
    // The reader thread must be joined before `dialog` is destroyed, since destroying a joinable
    // `std::thread` terminates the program.
    dialog.reader.join();
    // Only the presence of the handler's entry is checked, not where it falls in the log.
    EXPECT_NE(std::find(log.begin(), log.end(), "trust on trust_link matched trust_link, name nobody"), log.end());
}

// With `tickUntilEnd` the dialog's timer logs three ticks and then ends the dialog with 42;
// afterwards the window no longer exists.
TEST_F(HtmlDialogTest, DoModalReturnsTheEndDialogCodeWhileTheThreadsTimersKeepRunning) {
    SampleDialog dialog(log);
    dialog.tickUntilEnd = true;
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(log, (EventLog{"exchange fill, no page", "before navigate 130", "init dialog", "document complete 130",
                             "exchange fill, page", "tick 1, page", "tick 2, page", "tick 3, page"}));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST_F(HtmlDialogTest, CloseEndsAModalDialogWithCancel) {
    struct Closer : htmltest::SampleDialog {
        using SampleDialog::SampleDialog;
        // Posting `WM_CLOSE` once the page has loaded makes the modal loop end through the close
        // path.
        void OnDocumentComplete(os::LPCWSTR) override { PostMessage(os::WM_CLOSE); }
    } closing(log);
    EXPECT_EQ(closing.DoModal(), os::IDCANCEL);
    EXPECT_EQ(log.back(), "close");
}

// The window handle and click are taken before the close because `dialog` is deleted while
// handling `WM_CLOSE`. The note message and click queued after the close must log nothing, and
// delivering to the dead window then returns false.
TEST_F(HtmlDialogTest, AMessagePostedToADialogThatDeletedItselfIsDropped) {
    auto* dialog = new SampleDialog(log);
    dialog->deleteOnClose = true;
    ASSERT_TRUE(dialog->Create(htmltest::SAMPLE_TEMPLATE));
    runQueued();
    const os::HWND window = dialog->GetSafeHwnd();
    const os::protocol::DialogInput click = htmltest::desktopInput(*dialog, L"trust_link", "click");
    log.clear();

    ASSERT_TRUE(os::PostMessageW(window, os::WM_CLOSE, 0, 0));
    ASSERT_TRUE(os::PostMessageW(window, htmltest::WM_NOTE, 0, 0));
    ASSERT_TRUE(deliverHtmlDialogInput(click));
    runQueued();
    EXPECT_EQ(log, (EventLog{"close", "deleted"}));
    EXPECT_FALSE(os::IsWindow(window));
    EXPECT_FALSE(deliverHtmlDialogInput(click));
}

}  // namespace
