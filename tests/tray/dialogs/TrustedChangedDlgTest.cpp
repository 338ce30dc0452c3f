// The trusted-change alert as the user meets it: one alert per changed program, the program's name
// shown as text, the two answers the agent gets in wire order, the keys that leave it open, the box
// when the answer cannot be sent, and a window that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/dialogs/TrustedAlertsTesting.h"
#include "os/Windows.h"
#include "utility/StringConversion.h"

namespace {

using trustedtest::Json;
using trustedtest::TrustedAlertsFixture;
using os::detail::deliverHtmlDialogInput;
using tray::CTrustedChangedDlg;
using testsupport::waitUntil;

// The title every trusted-change alert carries; `shownWindows` finds the alerts on the desktop by
// it, and the first test checks that the window text matches it.
const std::string ALERT_TITLE = "Allowed program changed";

// Builds a change record whose other fields come from the file name. For example, "tool.exe" gives
// path C:\Tools\tool.exe, id "id-tool.exe" and key text "key-tool.exe". With the default flags
// true, false, true, these show up in the sent command as 1, 0 and 1.
std::unique_ptr<tray::TrustedChangedInfo> change(const std::wstring& fileName, bool flag1 = true, bool flag2 = false,
                                                 bool flag3 = true) {
    auto info = std::make_unique<tray::TrustedChangedInfo>();
    info->fileName = fileName;
    info->path = L"C:\\Tools\\" + fileName;
    info->id = L"id-" + fileName;
    info->keyText = L"key-" + fileName;
    info->flag1 = flag1;
    info->flag2 = flag2;
    info->flag3 = flag3;
    return info;
}

// Adds two helpers to the shared trusted-alerts fixture: one opens a single alert and hands back
// its dialog object, the other clicks an element and runs the work the click queued.
class TrustedChangedDlgTest : public TrustedAlertsFixture {
protected:
    // Queues the change and lets the frame open its alert, with its page loaded.
    CTrustedChangedDlg* openAlert(std::unique_ptr<tray::TrustedChangedInfo> info) {
        // Takes a snapshot of the alerts already shown, so the new alert can be picked out as the
        // one handle missing from this list.
        const std::vector<os::HWND> before = shownWindows(ALERT_TITLE);
        // The record has to be on the list before `OnTrustedChanged`, because the frame opens an
        // alert from what it finds there. `runQueued` then lets the queued opening take place.
        EXPECT_TRUE(app.lists.trustedChanges.Push(std::move(info)));
        alerts.OnTrustedChanged();
        runQueued();
        std::vector<os::HWND> now;
        // Waits for exactly one more alert. On a timeout, the desktop's state is written into the
        // failure, and the search below still runs over whatever was found.
        if (!waitUntil([&] { return (now = shownWindows(ALERT_TITLE)).size() == before.size() + 1; }))
            ADD_FAILURE() << desktopState().dump();
        // The new alert is the first handle not in `before`. The `dynamic_cast` gives null if that
        // window's object is not a trusted-change dialog.
        for (os::HWND window : now) {
            if (std::find(before.begin(), before.end(), window) == before.end())
                return dynamic_cast<CTrustedChangedDlg*>(os::CWnd::FromHandle(window));
        }
        // Null means no new alert appeared; every caller asserts on this.
        return nullptr;
    }
    // Sends a click to element `id` of the alert's page. The `runQueued` that follows lets the
    // click's handler finish its queued sending and closing before the test looks at the results.
    void click(CTrustedChangedDlg& alert, const wchar_t* id) {
        ASSERT_TRUE(deliverHtmlDialogInput(input(alert, id, "click")));
        runQueued();
    }
};

TEST_F(TrustedChangedDlgTest, TheAlertNamesTheChangedProgramAsTextAndOffersContinueAndRemove) {
    // The program name is made of markup characters, so the check below shows whether the page
    // inserts it as text or as elements.
    CTrustedChangedDlg* alert = openAlert(change(L"<img src=x onerror=alert(1)>&(1).exe"));
    ASSERT_NE(alert, nullptr);
    const os::IHTMLElement item = alert->GetElement(L"item_has_changed");
    // `innerText` returns the name exactly as given, with `<`, `>` and `&` kept literally.
    EXPECT_EQ(item.innerText(), L"A program you allowed has changed: <img src=x onerror=alert(1)>&(1).exe");
    // The name is inside the message's emphasis and nothing of it became an element.
    ASSERT_EQ(item.children().size(), 1u);
    EXPECT_EQ(item.children()[0].tagName(), L"b");
    EXPECT_TRUE(item.children()[0].children().empty());
    EXPECT_EQ(alert->GetElement(L"Subtitle").innerText(), L"Do you still trust this program?");
    EXPECT_EQ(alert->GetElement(L"Description").innerText(),
              L"Continue keeps it allowed. Remove takes it off the allowed list.");
    // Each answer button is an image with its own id, inside a container with its own id, and its
    // source ends in a known file name.
    struct Button {
        const wchar_t* container;
        const wchar_t* id;
        const wchar_t* image;
    };
    for (const Button& button : {Button{L"trusted_changed_continue", L"Continue", L"b_continue.png"},
                                 Button{L"trusted_changed_remove", L"Remove", L"b_remove_list.png"}}) {
        const os::IHTMLElement image = alert->GetElement(button.id);
        ASSERT_TRUE(image) << vq::wideToUtf8(button.id);
        EXPECT_EQ(image.tagName(), L"img");
        EXPECT_EQ(image.parentElement().id(), button.container);
        const std::wstring source = image.getAttribute(L"src").value_or(L"");
        // Only the end of `src` is compared, so it makes no difference which folder the image is
        // loaded from.
        EXPECT_EQ(source.substr(source.size() - std::wstring(button.image).size()), button.image);
    }
    wchar_t title[64] = {};
    os::GetWindowTextW(alert->GetSafeHwnd(), title, 64);
    EXPECT_EQ(std::wstring(title), L"Allowed program changed");
    os::RECT client{};
    alert->GetClientRect(&client);
    // The client area must be exactly 360 by 200.
    EXPECT_EQ(client.right - client.left, 360);
    EXPECT_EQ(client.bottom - client.top, 200);
    // Closes the alert and runs the queued close, so no window is left open when the test ends.
    alert->RequestClose();
    runQueued();
}

// Each answer closes the alert and reaches the agent as one trustee command, its fields in wire
// order: action, flag 1, the submit value, 1, path, key text, flag 2, id, flag 3, 0.
TEST_F(TrustedChangedDlgTest, EachAnswerSendsItsTrusteeCommandAndClosesTheAlert) {
    // One case per way of answering. `action` and `submit` are the first and third fields expected
    // in the sent command, and `autoSubmissions` is the setting in force while that answer is
    // given.
    struct Case {
        const char* what;
        std::uint32_t autoSubmissions;
        const wchar_t* button;
        bool byEnter;  // the button focused and Enter pressed instead of a click
        int action;
        int submit;
    };
    // Going by the table, `submit` is 1 only for Remove with `AutoSubmissions` at 1. Continue
    // sends 0 for `submit` whatever the setting, and Continue's action is 12 while Remove's is 8.
    const Case cases[] = {
        {"Continue", 0, L"Continue", false, 12, 0},
        {"Continue never submits", 1, L"Continue", false, 12, 0},
        {"Remove", 0, L"Remove", false, 8, 0},
        {"Remove submits where the machine allows samples to go", 1, L"Remove", false, 8, 1},
        {"Enter on the focused Remove", 0, L"Remove", true, 8, 0},
        {"Enter on the focused Continue", 0, L"Continue", true, 12, 0},
    };
    // Registering makes the answers reach the agent. Without it, a send is dropped and logged, as
    // a later test shows.
    registerWithAgent();
    // The setting is changed in each case and put back after the loop.
    const std::uint32_t savedSubmissions = app.uiSettings.AutoSubmissions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.uiSettings.AutoSubmissions = c.autoSubmissions;
        CTrustedChangedDlg* alert = openAlert(change(L"tool.exe", true, false, true));
        ASSERT_NE(alert, nullptr);
        // The handle is saved before answering, so the test can check afterwards that the window
        // is gone without using the dialog object.
        const os::HWND window = alert->GetSafeHwnd();
        if (c.byEnter) {
            // The focus event comes first so that the Enter keydown lands on the focused button;
            // this is the route that counts as answering by keyboard.
            ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, c.button, "focusin")));
            ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, c.button, "keydown", os::VK_RETURN)));
            runQueued();
        } else {
            click(*alert, c.button);
        }
        // A worked example for the row "Remove submits…": the expected command is {8, 1, 1, 1,
        // "C:\\Tools\\tool.exe", "key-tool.exe", 0, "id-tool.exe", 1, 0}. Here 1 is flag 1 (true),
        // the 0 after the key text is flag 2 (false), and the 1 after the id is flag 3 (true).
        EXPECT_EQ(nextCommand(), (Json{"UIProcessTrusteeXCmdMsgStruct",
                                       {c.action, 1, c.submit, 1, "C:\\Tools\\tool.exe", "key-tool.exe", 0,
                                        "id-tool.exe", 1, 0}}));
        EXPECT_FALSE(os::IsWindow(window)) << "the alert closed";
    }
    app.uiSettings.AutoSubmissions = savedSubmissions;
}

// The answer goes once: a second click, or Enter on the other button, before the window has gone
// sends nothing more.
TEST_F(TrustedChangedDlgTest, AnAnswerGoesOnceWhateverFollowsBeforeTheWindowGoes) {
    struct Step {
        const wchar_t* button;
        bool byEnter;
    };
    struct Case {
        const char* what;
        Step first;
        Step second;
        int action;
    };
    // In each case two inputs arrive back to back. The action expected is always the one from the
    // first input.
    const Case cases[] = {
        {"Continue clicked twice", {L"Continue", false}, {L"Continue", false}, 12},
        {"Remove, then Continue clicked", {L"Remove", false}, {L"Continue", false}, 8},
        {"Continue clicked, then Enter on Remove", {L"Continue", false}, {L"Remove", true}, 12},
    };
    registerWithAgent();
    const std::uint32_t savedSubmissions = app.uiSettings.AutoSubmissions;
    // `AutoSubmissions` is set to 0 so that the submit field is 0 in every expected command.
    app.uiSettings.AutoSubmissions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTrustedChangedDlg* alert = openAlert(change(L"tool.exe", true, false, true));
        ASSERT_NE(alert, nullptr);
        const os::HWND window = alert->GetSafeHwnd();
        // Both inputs are delivered before `runQueued`. The second one therefore arrives while the
        // first answer's work is still queued and the window still exists.
        for (const Step& step : {c.first, c.second}) {
            if (step.byEnter) {
                ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, step.button, "focusin")));
                ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, step.button, "keydown", os::VK_RETURN)));
            } else {
                ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, step.button, "click")));
            }
        }
        runQueued();
        EXPECT_FALSE(os::IsWindow(window)) << "the alert closed";
        EXPECT_EQ(nextCommand(), (Json{"UIProcessTrusteeXCmdMsgStruct",
                                       {c.action, 1, 0, 1, "C:\\Tools\\tool.exe", "key-tool.exe", 0, "id-tool.exe", 1, 0}}));
        // A marker sent now is the next thing the agent gets: nothing else went before it.
        ASSERT_TRUE(app.SendProcessTrusteeCmd(L"marker", L"", L"", 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(nextCommand(), (Json{"UIProcessTrusteeXCmdMsgStruct", {0, 0, 0, 0, "", "", 0, "marker", 0, 0}}));
    }
    app.uiSettings.AutoSubmissions = savedSubmissions;
}

TEST_F(TrustedChangedDlgTest, ThreeChangesOpenThreeAlertsEachWithItsOwnProgram) {
    // Three records are queued before any alert opens. Each call to `OnTrustedChanged` takes one
    // record, so three calls are made for three alerts.
    for (const wchar_t* name : {L"one.exe", L"two.exe", L"three.exe"})
        ASSERT_TRUE(app.lists.trustedChanges.Push(change(name)));
    for (int i = 0; i < 3; ++i) alerts.OnTrustedChanged();
    alerts.OnTrustedChanged();  // the queue is empty: nothing more opens
    runQueued();
    std::vector<os::HWND> shown;
    // Passes when exactly three alerts are shown. The second lambda only builds the message for a
    // timeout.
    ASSERT_TRUE(waitUntil([&] { return (shown = shownWindows(ALERT_TITLE)).size() == 3; },
                          [&] { return desktopState().dump(); }));
    std::vector<std::wstring> items;
    for (os::HWND window : shown) {
        auto* alert = dynamic_cast<CTrustedChangedDlg*>(os::CWnd::FromHandle(window));
        ASSERT_NE(alert, nullptr);
        items.push_back(alert->GetElement(L"item_has_changed").innerText());
        // Each alert is asked to close inside the loop, and the single `runQueued` after the loop
        // carries out all three closes together.
        alert->RequestClose();
    }
    runQueued();
    // Sorting makes the comparison independent of the order in which the windows are listed. This
    // is why "three" comes before "two" in the expected list.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::wstring>{L"A program you allowed has changed: one.exe",
                                                L"A program you allowed has changed: three.exe",
                                                L"A program you allowed has changed: two.exe"}));
    EXPECT_TRUE(waitUntil([&] { return shownWindows(ALERT_TITLE).empty(); }, [&] { return desktopState().dump(); }));
}

// The user has to answer: Esc, Alt+F4 and Enter with no button focused leave the alert open.
TEST_F(TrustedChangedDlgTest, KeysThatAnswerNothingLeaveTheAlertOpen) {
    // This fixture never registers with the agent, so any answer sent would leave the "dropped"
    // log line. An empty log therefore shows that none of these keys tried to answer.
    CTrustedChangedDlg* alert = openAlert(change(L"tool.exe"));
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, L"item_has_changed", "keydown", os::VK_ESCAPE)));
    // Alt+F4 is the F4 keydown with its `alt` field set.
    os::protocol::DialogInput altF4 = input(*alert, L"item_has_changed", "keydown", os::VK_F4);
    altF4.alt = true;
    ASSERT_TRUE(deliverHtmlDialogInput(altF4));
    // Enter goes to the message element rather than to a button, so no button has the focus.
    ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, L"item_has_changed", "keydown", os::VK_RETURN)));
    runQueued();
    EXPECT_TRUE(os::IsWindow(alert->GetSafeHwnd()));
    EXPECT_TRUE(log.lines().empty()) << "nothing was sent or refused";
    alert->RequestClose();
    runQueued();
}

// An answer the agent cannot get is told in a box; the alert closes all the same.
TEST_F(TrustedChangedDlgTest, AnAnswerThatCannotBeSentIsToldAndTheAlertCloses) {
    // With no registration, a Remove answer cannot reach the agent, and the send is dropped.
    CTrustedChangedDlg* alert = openAlert(change(L"tool.exe"));
    ASSERT_NE(alert, nullptr);
    const os::HWND window = alert->GetSafeHwnd();
    // The answerer has to exist before the click so that it can catch and answer the error box the
    // click raises.
    traytest::DesktopBoxAnswerer answerer(trustedtest::machineRoot());
    ASSERT_TRUE(deliverHtmlDialogInput(input(*alert, L"Remove", "click")));
    // `pumpUntil` pumps messages instead of only running the queue, so the box's own loop can end
    // and the alert's close can take effect.
    EXPECT_TRUE(pumpUntil([&] { return !os::IsWindow(window); }));
    const Json box = answerer.box();
    EXPECT_EQ(box["text"], "The command could not be sent to the protection service.");
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(box["icon"], "error");
    // Exactly one log line is expected: the dropped send. The box does not add a line of its own.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Attempt to send process trustee command while unregistered - dropped!"}));
}

TEST_F(TrustedChangedDlgTest, AnAlertWhoseWindowCannotBeMadeIsDroppedWithALogLine) {
    // A library without the alert's template.
    os::HMODULE texts = os::LoadLibraryW((traytest::sampleResources() + L"\\EN_US\\PanelTexts.dll").c_str());
    ASSERT_NE(texts, nullptr);
    os::AfxSetResourceHandle(texts);
    ASSERT_TRUE(app.lists.trustedChanges.Push(change(L"tool.exe")));
    alerts.OnTrustedChanged();
    runQueued();
    // The fixture's `library` is restored before the texts library is freed, so no later lookup
    // uses a freed handle.
    os::AfxSetResourceHandle(library);
    os::FreeLibrary(texts);
    // `PopTail` returns null, which means the failed alert used up its record instead of leaving
    // it on the list.
    EXPECT_EQ(app.lists.trustedChanges.PopTail(), nullptr) << "the record went with its alert";
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // `rfind` with position 0 is a prefix test. The error code at the end of the line is not
    // checked.
    EXPECT_EQ(lines[0].rfind("Line=220. The window of dialog template 118 could not be created (error ", 0), 0u)
        << lines[0];
    EXPECT_TRUE(shownWindows(ALERT_TITLE).empty());
}

}  // namespace
