// The HTML dialog base as the user meets it: the key and mouse filter, focus and Enter, the close
// protocol, the window that cannot be made, the links and the navigation to the control centre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control-center/ControlCenterNavigator.h"
#include "tray/dialogs/HarbinalTesting.h"
#include "os/HtmlDialog.h"
#include "base/HtmlDialogEntry.h"

namespace {

using harbinaltest::DialogRecord;
using harbinaltest::HarbinalFixture;
using harbinaltest::TestDialog;
using os::detail::deliverHtmlDialogInput;
using Calls = std::vector<std::string>;

// The desktop's input for element `id` of the dialog's page.
os::protocol::DialogInput input(TestDialog& dialog, const wchar_t* id, const char* event, unsigned key = 0) {
    os::protocol::DialogInput in;
    // The window travels as the integer value of the dialog's handle, and the element as its node
    // id from the dialog's own page, so each input names exactly one element of one open dialog.
    in.window = reinterpret_cast<std::uintptr_t>(dialog.GetSafeHwnd());
    in.node = dialog.GetElement(id).nodeId();
    in.event = event;
    // The key stays 0 for focus and click events, which carry no key.
    in.key = key;
    return in;
}

// Adds a direct route into the key and mouse filter and a close that waits for the posted
// WM_CLOSE.
class HarbinalBehaviourTest : public HarbinalFixture {
protected:
    // Whether the filter swallows the message as the loop would hand it over.
    static bool swallows(TestDialog& dialog, os::UINT message, os::WPARAM key) {
        // Only the window, message and key are set; lParam, time and point stay zero, so the
        // filter's answer here depends on the message, the key and whatever earlier calls left
        // held.
        os::MSG msg{};
        msg.hwnd = dialog.GetSafeHwnd();
        msg.message = message;
        msg.wParam = key;
        // A nonzero return means the filter kept the message from the page.
        return dialog.PreTranslateMessage(&msg) != os::FALSE;
    }

    void closeAndRun(TestDialog* dialog) {
        // RequestClose only posts WM_CLOSE while the window exists, so the queue must run before
        // the dialog is gone and another can be opened.
        dialog->RequestClose();
        runQueued();
    }
};

// One message handed to the filter and whether it must be swallowed.
struct Step {
    os::UINT message;
    os::WPARAM key;
    bool swallowed;
};

// The steps of a row run in order on one dialog, because the filter remembers which keys and
// buttons are held: Ctrl down, then 'A' is swallowed, but after Ctrl up the same 'A' passes.
struct FilterCase {
    const char* what;
    std::vector<Step> steps;
    Calls calls;
    bool contextMenuAllowed = false;
    bool selectionLocked = false;
};

TEST_F(HarbinalBehaviourTest, TheFilterMakesThePageBehaveLikeADialog) {
    using namespace os;
    // Each row's calls are the dialog actions the steps must record; the two flags are set on the
    // dialog before the first step.
    const FilterCase cases[] = {
        {"F5 never reloads the page", {{WM_KEYDOWN, os::VK_F5, true}}, {}},
        {"Esc is the cancel action", {{WM_KEYDOWN, VK_ESCAPE, true}}, {"cancel"}},
        {"Alt+F4 is the cancel action", {{WM_SYSKEYDOWN, os::VK_F4, true}}, {"cancel"}},
        {"Enter with nothing focused is the default action", {{WM_KEYDOWN, VK_RETURN, true}}, {"default"}},
        {"browser shortcuts with Ctrl never reach the page, copy and paste do",
         {{WM_KEYDOWN, os::VK_CONTROL, false},
          {WM_KEYDOWN, 'A', true},
          {WM_KEYDOWN, 'P', true},
          {WM_KEYDOWN, 'F', true},
          {WM_KEYDOWN, 'N', true},
          {WM_KEYDOWN, 'C', false},
          {WM_KEYDOWN, 'V', false},
          {WM_KEYUP, os::VK_CONTROL, false},
          {WM_KEYDOWN, 'A', false}},
         {}},
        {"Alt with the caret keys never navigates, other Alt keys pass",
         {{WM_SYSKEYDOWN, os::VK_LEFT, true},
          {WM_SYSKEYDOWN, os::VK_RIGHT, true},
          {WM_SYSKEYDOWN, os::VK_HOME, true},
          {WM_SYSKEYDOWN, os::VK_END, true},
          {WM_SYSKEYDOWN, 'X', false}},
         {}},
        {"Backspace outside a text field never navigates back", {{WM_KEYDOWN, os::VK_BACK, true}, {WM_KEYUP, os::VK_BACK, true}}, {}},
        {"no context menu",
         {{WM_RBUTTONDOWN, 0, true}, {WM_RBUTTONDBLCLK, 0, true}, {WM_CONTEXTMENU, 0, true}},
         {}},
        {"a context menu the dialog allows",
         {{WM_RBUTTONDOWN, 0, false}, {WM_CONTEXTMENU, 0, false}},
         {},
         true},
        {"a double-click never selects a word", {{WM_LBUTTONDBLCLK, 0, true}}, {}},
        {"no dragging with the button held",
         {{WM_LBUTTONDOWN, 0, false}, {WM_MOUSEMOVE, 0, true}, {WM_LBUTTONUP, 0, false}, {WM_MOUSEMOVE, 0, false}},
         {}},
        {"no Shift- or Ctrl-click",
         {{WM_KEYDOWN, os::VK_SHIFT, false},
          {WM_LBUTTONDOWN, 0, true},
          {WM_LBUTTONUP, 0, true},
          {WM_KEYUP, os::VK_SHIFT, false},
          {WM_KEYDOWN, os::VK_CONTROL, false},
          {WM_LBUTTONDOWN, 0, true},
          {WM_KEYUP, os::VK_CONTROL, false},
          {WM_LBUTTONUP, 0, false}},
         {}},
        {"Shift with the caret keys passes where the selection is free",
         {{WM_KEYDOWN, os::VK_SHIFT, false}, {WM_KEYDOWN, os::VK_LEFT, false}, {WM_KEYDOWN, os::VK_END, false}},
         {}},
        {"Shift with the caret keys is swallowed where the selection is locked",
         {{WM_KEYDOWN, os::VK_SHIFT, false},
          {WM_KEYDOWN, os::VK_LEFT, true},
          {WM_KEYDOWN, os::VK_RIGHT, true},
          {WM_KEYDOWN, os::VK_HOME, true},
          {WM_KEYDOWN, os::VK_END, true},
          {WM_KEYUP, os::VK_SHIFT, false},
          {WM_KEYDOWN, os::VK_LEFT, false}},
         {},
         false,
         true},
    };
    for (const FilterCase& row : cases) {
        // A fresh dialog per row, so a key or button held at the end of one row cannot change the
        // next.
        TestDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->SetContextMenuAllowed(row.contextMenuAllowed);
        dialog->selectionLocked = row.selectionLocked;
        // Drops what opening recorded, so only the steps' actions are compared.
        record.calls.clear();
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Step& step = row.steps[i];
            // The step index in the message points at the first step whose answer differs.
            EXPECT_EQ(swallows(*dialog, step.message, step.key), step.swallowed) << row.what << ", step " << i;
        }
        EXPECT_EQ(record.calls, row.calls) << row.what;
        closeAndRun(dialog);
    }
}

TEST_F(HarbinalBehaviourTest, ActivationForgetsWhatWasHeldWhileAnotherWindowWasActive) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The click passes but leaves the left button marked as held.
    EXPECT_FALSE(swallows(*dialog, os::WM_LBUTTONDOWN, 0));
    EXPECT_FALSE(swallows(*dialog, os::WM_KEYDOWN, os::VK_CONTROL));
    // SendMessage runs both activation messages at once, before the next check.
    dialog->SendMessage(os::WM_ACTIVATE, os::WA_INACTIVE, 0);
    dialog->SendMessage(os::WM_ACTIVATE, os::WA_ACTIVE, 0);
    // With the button still counted as held this move would be swallowed, as the dragging row
    // shows.
    EXPECT_FALSE(swallows(*dialog, os::WM_MOUSEMOVE, 0));      // the button no longer counts as down
    EXPECT_FALSE(swallows(*dialog, os::WM_KEYDOWN, 'A'));      // nor Ctrl
    EXPECT_FALSE(swallows(*dialog, os::WM_LBUTTONDOWN, 0));    // a plain click again
    closeAndRun(dialog);
}

TEST_F(HarbinalBehaviourTest, EnterActivatesTheFocusedButtonUntilFocusLeavesIt) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    record.calls.clear();
    // Focus on the trust button makes Enter run that button's link action, recorded as "link
    // Trust".
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"trust_button", "focusin")));
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"trust_button", "keydown", os::VK_RETURN)));
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"trust_button", "focusout")));
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"close_button", "focusin")));
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"close_button", "keydown", os::VK_RETURN)));
    // From the button to a text field: the field has no action name.
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"close_button", "focusout")));
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"name", "focusin")));
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"name", "keydown", os::VK_RETURN)));
    // The inputs' actions are posted, so the calls are compared only after the queue has run.
    runQueued();
    EXPECT_EQ(record.calls, (Calls{"link Trust", "link Close", "default"}));
    closeAndRun(dialog);
}

TEST_F(HarbinalBehaviourTest, BackspaceReachesTextFieldsAndTextAreasOnlyWhileTheyHaveTheFocus) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The same sequence runs for a one-line field and a multi-line one.
    for (const wchar_t* field : {L"name", L"notes"}) {
        ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, field, "focusin")));
        runQueued();
        // While the field has the focus, Backspace reaches it for editing.
        EXPECT_FALSE(swallows(*dialog, os::WM_KEYDOWN, os::VK_BACK)) << harbinaltest::narrow(field);
        // Focus passing over a button leaves the field's state alone.
        ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"trust_button", "focusout")));
        runQueued();
        // A focusout from another element has left the field counted as focused.
        EXPECT_FALSE(swallows(*dialog, os::WM_KEYDOWN, os::VK_BACK)) << harbinaltest::narrow(field);
        ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, field, "focusout")));
        runQueued();
        // Only the field's own focusout makes Backspace swallowed again, as outside any text
        // field.
        EXPECT_TRUE(swallows(*dialog, os::WM_KEYDOWN, os::VK_BACK)) << harbinaltest::narrow(field);
    }
    closeAndRun(dialog);
}

TEST_F(HarbinalBehaviourTest, InitialisationSizesCentresAndTitlesTheWindow) {
    // Loads the sample message texts, so message 0x70139 passed below has a text for the title.
    traytest::SampleTexts texts;
    TestDialog* dialog = openDialog(0x70139);
    ASSERT_NE(dialog, nullptr);
    os::RECT client{};
    dialog->GetClientRect(&client);
    // The client area, not the outer window, must match the test size.
    EXPECT_EQ(client.right - client.left, harbinaltest::TEST_WIDTH);
    EXPECT_EQ(client.bottom - client.top, harbinaltest::TEST_HEIGHT);
    // GetWindowTextW writes at most 63 characters and a terminator into this buffer.
    wchar_t title[64] = {};
    os::GetWindowTextW(dialog->GetSafeHwnd(), title, 64);
    EXPECT_EQ(std::wstring(title), L"KWZ TPN");
    closeAndRun(dialog);
}

TEST_F(HarbinalBehaviourTest, TheWindowCarriesTheApplicationsIconsWhereTheSharedLibraryHasThem) {
    // The second argument asks for the icons; with no shared library loaded, no icon is set and
    // nothing is recorded.
    TestDialog* without = openDialog(0, true);  // the shared library is not loaded yet
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(record.calls, Calls{});
    closeAndRun(without);

    app.sharedResources.reset(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
    ASSERT_TRUE(app.sharedResources) << os::GetLastError();
    // A fresh record, so the first dialog's calls and deletion do not count here.
    record = DialogRecord{};
    TestDialog* with = openDialog(0, true);
    ASSERT_NE(with, nullptr);
    EXPECT_EQ(record.calls, (Calls{"big icon", "small icon"}));
    closeAndRun(with);

    record = DialogRecord{};
    // Without the request no icon is set, even though the library is now loaded.
    TestDialog* plain = openDialog(0, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(record.calls, Calls{});
    closeAndRun(plain);
}

// The close protocol: one WM_CLOSE however often a close is asked for, and a dialog without a
// window goes at once.
TEST_F(HarbinalBehaviourTest, ARequestPostsOneCloseAndTheDialogDeletesItselfWhenItArrives) {
    struct Case {
        const char* what;
        int requests;
    };
    // Row two asks twice before the close arrives; both rows must find exactly one WM_CLOSE.
    for (const Case& row : {Case{"one request", 1}, Case{"a second request while closing", 2}}) {
        record = DialogRecord{};
        TestDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        const os::HWND window = dialog->GetSafeHwnd();
        // A second request while a close is pending still reports success.
        for (int i = 0; i < row.requests; ++i) EXPECT_TRUE(dialog->RequestClose()) << row.what;
        EXPECT_EQ(record.deleted, 0) << row.what;  // not under the caller's feet

        int posted = 0;
        os::MSG message{};
        std::vector<os::MSG> closes;
        while (os::PeekMessageW(&message, window, os::WM_CLOSE, os::WM_CLOSE, os::PM_REMOVE)) closes.push_back(message);
        posted = static_cast<int>(closes.size());
        EXPECT_EQ(posted, 1) << row.what;
        // Dispatching by hand after counting shows that the deletion happens on WM_CLOSE itself,
        // not on the request.
        for (const os::MSG& close : closes) os::DispatchMessageW(&close);
        EXPECT_EQ(record.deleted, 1) << row.what;
        EXPECT_EQ(record.calls, (Calls{"close"})) << row.what;
        // The window is destroyed as well as the object deleted.
        EXPECT_FALSE(os::IsWindow(window)) << row.what;
    }
}

TEST_F(HarbinalBehaviourTest, ADialogWithoutAWindowIsDeletedAtOnce) {
    // Never given a window, so no message can be posted for its close.
    auto* dialog = new TestDialog(record);
    EXPECT_TRUE(dialog->RequestClose());
    // The request deletes it at once; the test must not touch the pointer again.
    EXPECT_EQ(record.deleted, 1);
}

TEST_F(HarbinalBehaviourTest, EscClosesADialogWhoseCancelActionClosesIt) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // With this flag the cancel action asks for the close itself.
    dialog->cancelCloses = true;
    record.calls.clear();
    // Esc arrives from the page's own key event, not through PreTranslateMessage.
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"name", "keydown", os::VK_ESCAPE)));
    runQueued();
    EXPECT_EQ(record.calls, (Calls{"cancel", "close"}));
    // No closeAndRun: the dialog is already deleted.
    EXPECT_EQ(record.deleted, 1);
}

TEST_F(HarbinalBehaviourTest, EscAndAltF4LeaveADialogWithoutCancelActionOpen) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"name", "keydown", os::VK_ESCAPE)));
    os::protocol::DialogInput altF4 = input(*dialog, L"name", "keydown", os::VK_F4);
    // The alt flag turns the F4 key event into Alt+F4.
    altF4.alt = true;
    ASSERT_TRUE(deliverHtmlDialogInput(altF4));
    runQueued();
    // Both keys reach the cancel action, which here does not close, so nothing is deleted.
    EXPECT_EQ(record.deleted, 0);
    EXPECT_TRUE(os::IsWindow(dialog->GetSafeHwnd()));
    closeAndRun(dialog);
}

TEST_F(HarbinalBehaviourTest, AWindowThatCannotBeMadeDropsTheDialogClearsItsSlotAndSaysSo) {
    // Stands for the application's pointer to its open dialog.
    TestDialog* slot = nullptr;
    auto* dialog = new TestDialog(record);
    dialog->slot = &slot;
    slot = dialog;
    // Template 999 yields no window, so OpenWindow fails and returns false.
    EXPECT_FALSE(dialog->OpenWindow(999, &frame));
    EXPECT_EQ(record.deleted, 1);
    // Before deleting itself the dialog resets the slot that still points at it.
    EXPECT_EQ(slot, nullptr);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // A prefix check: rfind from position 0 returns 0 only when the line starts with this text;
    // the error number that follows is left open.
    EXPECT_EQ(lines[0].rfind("Line=220. The window of dialog template 999 could not be created (error ", 0), 0u)
        << lines[0];
}

// A closing old dialog must not make the application forget the new one stored meanwhile.
TEST_F(HarbinalBehaviourTest, AClosingDialogClearsItsSlotOnlyWhileTheSlotStillPointsAtIt) {
    TestDialog* slot = nullptr;
    TestDialog* old = openDialog();
    ASSERT_NE(old, nullptr);
    old->slot = &slot;
    // The application's pointer is at the old dialog while its close is pending.
    slot = old;
    old->RequestClose();
    TestDialog* newer = openDialog();  // the frame opens the next one before the old one's close arrives
    ASSERT_NE(newer, nullptr);
    newer->slot = &slot;
    slot = newer;
    // The old dialog's WM_CLOSE arrives after the slot was moved to the newer one.
    runQueued();
    EXPECT_EQ(record.deleted, 1);
    // The old dialog is deleted but leaves the slot alone, because the slot no longer points at
    // it.
    EXPECT_EQ(slot, newer);
    closeAndRun(newer);
    // The newer dialog's close clears the slot, which still points at it.
    EXPECT_EQ(slot, nullptr);
}

struct LinkCase {
    const char* what;
    const wchar_t* address;
    bool opened;
};

// Only absolute http and https addresses reach the frame; everything else is refused in the tray log.
TEST_F(HarbinalBehaviourTest, LinksOpenOnlyWebAddresses) {
    const LinkCase cases[] = {
        {"https address", L"https://example.com/help?q=1&lang=de", true},
        {"http address, scheme in capitals", L"HTTP://example.com/", true},
        {"a program", L"C:\\Windows\\system32\\calc.exe", false},
        {"a file address", L"file:///C:/Windows/system32/calc.exe", false},
        {"script", L"javascript:alert(1)", false},
        {"relative", L"help.htm", false},
        {"no host", L"https:///path", false},
        {"http without slashes", L"http:example.com", false},
        {"a quote that would end the command line's argument", L"https://example.com/\" --argument", false},
        {"white space", L"https://example.com/a b", false},
    };
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Counts every refused click; each refusal must leave exactly one log line.
    std::size_t refusals = 0;
    for (const LinkCase& row : cases) {
        // Each address is tried on both kinds of link: eight refused rows times two links give
        // sixteen log lines.
        for (const wchar_t* id : {L"mirel_custom_link", L"branded_custom_link_1"}) {
            // Each link kind reads its address from its own attribute.
            const std::wstring attribute = std::wstring(id) == L"mirel_custom_link" ? L"customHRef" : L"brandHRef";
            dialog->GetElement(id).setAttribute(attribute, row.address);
            // Cleared per click, so each check sees only this click's result.
            frame.openedUrls.clear();
            ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, id, "click")));
            runQueued();
            if (row.opened) {
                // An accepted address reaches the frame unchanged, capitals in the scheme
                // included.
                EXPECT_EQ(frame.openedUrls, (std::vector<std::wstring>{row.address})) << row.what;
            } else {
                EXPECT_TRUE(frame.openedUrls.empty()) << row.what;
                ++refusals;
            }
        }
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(lines.size(), refusals);
    for (const std::string& line : lines)
        EXPECT_EQ(line, "Line=420. A link that is not an http or https address was not opened.");
    closeAndRun(dialog);
}

TEST_F(HarbinalBehaviourTest, ALinkWithoutAnAddressDoesNothing) {
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // An empty address and a missing attribute are both tested; neither opens anything nor writes
    // a refusal line.
    dialog->GetElement(L"mirel_custom_link").setAttribute(L"customHRef", L"");
    dialog->GetElement(L"branded_custom_link_1").removeAttribute(L"brandHRef");
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"mirel_custom_link", "click")));
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"branded_custom_link_1", "click")));
    runQueued();
    EXPECT_TRUE(frame.openedUrls.empty());
    EXPECT_TRUE(log.lines().empty());
    closeAndRun(dialog);
}

// The control centre's tabs as the navigation links reach them.
class RecordingNavigator : public tray::ControlCenterNavigator {
public:
    // One entry per tab click, in order, naming the tab and the element the click came from.
    std::vector<std::string> tabs;
    os::HRESULT OnTabStatusClick(os::IHTMLElement* e) override { return note("status", e); }
    os::HRESULT OnTabQuarantinedClick(os::IHTMLElement* e) override { return note("quarantined", e); }
    os::HRESULT OnTabAllowedClick(os::IHTMLElement* e) override { return note("allowed", e); }
    os::HRESULT OnTabMonitoredClick(os::IHTMLElement* e) override { return note("monitored", e); }
    os::HRESULT OnTabActivityClick(os::IHTMLElement* e) override { return note("activity", e); }
    os::HRESULT OnTabOptionsClick(os::IHTMLElement* e) override { return note("options", e); }

private:
    // Records the call and reports success; the element must not be null, since its id is read.
    os::HRESULT note(const char* tab, os::IHTMLElement* element) {
        tabs.push_back(std::string(tab) + " from " + harbinaltest::narrow(element->id()));
        return os::S_OK;
    }
};

TEST_F(HarbinalBehaviourTest, NavigationLinksOpenTheControlCentreAndClickTheTabTheyName) {
    struct Case {
        const wchar_t* page;
        std::vector<std::string> tabs;
    };
    // "settings" reaches the options tab; a name in other capitals, the tab's own name and an
    // empty one reach no tab.
    const Case cases[] = {
        {L"status", {"status from mirel_navigation_link"}},
        {L"quarantined", {"quarantined from mirel_navigation_link"}},
        {L"allowed", {"allowed from mirel_navigation_link"}},
        {L"monitored", {"monitored from mirel_navigation_link"}},
        {L"activity", {"activity from mirel_navigation_link"}},
        {L"settings", {"options from mirel_navigation_link"}},
        {L"Status", {}},   // names compare exactly
        {L"options", {}},  // the tab's name is not the link's
        {L"", {}},
    };
    RecordingNavigator navigator;
    // The frame makes the control centre when it is asked for it, as the real one does.
    frame.onControlCenter = [&navigator] { tray::registerControlCenterNavigator(&navigator); };
    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Counts the clicks so far: every click asks the frame for the control centre, even when no
    // tab matches.
    int requests = 0;
    for (const Case& row : cases) {
        // The link's target page is read from this attribute at the click.
        dialog->GetElement(L"mirel_navigation_link").setAttribute(L"navigationHRef", row.page);
        navigator.tabs.clear();
        ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"mirel_navigation_link", "click")));
        runQueued();
        EXPECT_EQ(navigator.tabs, row.tabs) << harbinaltest::narrow(row.page);
        EXPECT_EQ(frame.controlCenterRequests, ++requests) << harbinaltest::narrow(row.page);
    }
    // The navigator is a local, so the registration must end before it goes out of scope.
    tray::unregisterControlCenterNavigator(&navigator);
    closeAndRun(dialog);
}

TEST_F(HarbinalBehaviourTest, WithoutAControlCentreANavigationLinkOnlyAsksTheFrame) {
    RecordingNavigator gone;
    RecordingNavigator live;
    tray::registerControlCenterNavigator(&live);
    // Unregistering a navigator that is not the registered one leaves the registered one in place.
    tray::unregisterControlCenterNavigator(&gone);  // not the registered one: changes nothing
    EXPECT_EQ(tray::controlCenterNavigator(), &live);
    tray::unregisterControlCenterNavigator(&live);
    // Nothing is registered now, and the frame here does not register one when asked.
    EXPECT_EQ(tray::controlCenterNavigator(), nullptr);

    TestDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The click still asks the frame for the control centre, but no tab can be clicked.
    ASSERT_TRUE(deliverHtmlDialogInput(input(*dialog, L"mirel_navigation_link", "click")));
    runQueued();
    EXPECT_EQ(frame.controlCenterRequests, 1);
    // The unregistered navigator receives no tab click.
    EXPECT_TRUE(live.tabs.empty());
    closeAndRun(dialog);
}

}  // namespace
