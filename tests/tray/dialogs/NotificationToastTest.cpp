// The notification toast as the person meets it, opened by the frame's handler for the agent's and
// the tray's own notifications: its place and page, OK and the time-out, the chain of toasts one
// after the other, what becomes of each record in the toast and message-centre lists, the control
// centre's message centre following them, and the toast giving way to a detection or a removal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray/dialogs/AgentStateTesting.h"
#include "control-center/CControlCenterDlg.h"
#include "dialogs/CNotificationDlg.h"
#include "foundation/TrayTexts.h"
#include "queues/DetectedThreat.h"
#include "queues/NotificationQueue.h"
#include "utility/StringConversion.h"
#include "os/RuntimeClass.h"
#include "os/Windows.h"

namespace agentstatetest {
namespace {

using Record = vq::NotificationMsgStruct;
using tray::CNotificationDlg;
using tray::NotificationQueue;

// These bits decide where the frame's handler puts a record. POPUP queues it for a toast and KEEP
// puts it in the message centre's kept list. WITHDRAW takes the earlier kept record of the same
// key away. Even with POPUP set, a record carrying WITHDRAW gets no toast and is deleted.
constexpr std::uint8_t POPUP = NotificationQueue::SHOW_AS_POPUP;
constexpr std::uint8_t KEEP = NotificationQueue::KEEP_IN_MESSAGE_CENTRE;
constexpr std::uint8_t WITHDRAW = NotificationQueue::WITHDRAWS_EARLIER;

// A record that tells when it is deleted.
// A record of a toast whose body names its key.
Record toastRecord(const std::wstring& key, const std::wstring& title, std::uint16_t width, std::uint16_t height) {
    // The record is plain and on the stack, and no list sees it; it only feeds buildToastHtml. Its
    // body is built exactly as arrive builds one, so the expected page and the shown page describe
    // the same record.
    Record record;
    record.key = key;
    record.title = title;
    record.body = L"<p>Body of " + key + L"</p>";
    record.width = width;
    record.height = height;
    return record;
}

// The destructor adds one to the fixture's shared counter, which the destructor's override marker
// shows is virtual. Tests can then count how many records the lists and toasts deleted without
// keeping them alive.
struct CountedRecord : Record {
    explicit CountedRecord(int& deletions) : deletions_(deletions) {}
    ~CountedRecord() override { ++deletions_; }
    int& deletions_;
};

// Records reach the frame as they do in the program: through the incoming list and the alerts'
// notification handler. The queue is then run, so each call returns with every resulting toast
// open or closed.
class NotificationToastTest : public AgentStateFixture {
protected:
    // The agent's (or the tray's) notification as the reader queues it, then the frame's handler.
    Record* arrive(const std::wstring& key, std::uint8_t flags, std::uint32_t seconds = 5, const std::wstring& title = L"Title",
                   std::uint32_t carriedCount = 0, std::uint16_t width = 320, std::uint16_t height = 110) {
        // The incoming list owns the new record once PushOrUpdate queues it. The returned pointer
        // may already be deleted when routing drops the record, so callers check deletions before
        // touching it.
        auto* record = new CountedRecord(deletions);
        record->key = key;
        record->flags = flags;
        record->title = title;
        record->body = L"<p>Body of " + key + L"</p>";
        record->durationSeconds = seconds;
        record->width = width;
        record->height = height;
        // The count carried in the message is copied as is, so the test for carried counts can
        // show that such a count keeps nothing alive.
        record->displayCount = carriedCount;
        EXPECT_EQ(app.lists.incomingNotifications.PushOrUpdate(record), NotificationQueue::PushResult::Queued);
        alerts.OnNotification();
        runQueued();
        return record;
    }

    // The toast on the screen; null when none shows.
    static CNotificationDlg* shownToast() {
        // A toast is found by its caption. A window with that caption which is not a
        // CNotificationDlg makes dynamic_cast give null, so shownToast reports no toast.
        const os::HWND window = os::FindWindowW(nullptr, L"KWZ TPN");
        return window == nullptr ? nullptr : dynamic_cast<CNotificationDlg*>(os::CWnd::FromHandle(window));
    }
    std::wstring shownTitle() {
        CNotificationDlg* toast = shownToast();
        // The page body begins with the title's head div, so tests check the title with rfind(x,
        // 0) == 0, a prefix test, rather than equality.
        return toast == nullptr ? L"(none)" : toast->GetElement(L"body").innerText();
    }
    void pressOk() {
        CNotificationDlg* toast = shownToast();
        ASSERT_NE(toast, nullptr);
        // The click only starts the close. Running the queue lets the close finish and the next
        // queued toast open before the caller looks.
        click(*toast, L"Ok");
        runQueued();
    }

    // A record counted as shown, queued in the toast list as the frame's handler leaves it.
    CountedRecord* queuedForToast(const std::wstring& key, const std::wstring& title) {
        // The record goes straight into the toast list and is counted as shown, with no
        // notification posted. Nothing opens until the test calls CNotificationDlg::Open itself,
        // so the test picks which queued record is shown.
        auto* record = new CountedRecord(deletions);
        record->key = key;
        record->title = title;
        record->displayCount = 1;
        EXPECT_EQ(app.lists.toastQueue.PushOrUpdate(record), NotificationQueue::PushResult::Queued);
        return record;
    }

    // The count is shared by every CountedRecord of the fixture, and tests reset it before each
    // stretch they measure.
    int deletions = 0;
};

// All three records sit in the toast list at once, but only the oldest has a window.
TEST_F(NotificationToastTest, AChainOfThreeShowsOneAfterTheOtherAndOnlyOkOnAnAgentsKeyIsAcknowledged) {
    arrive(L"agent-1", POPUP, 5, L"First");
    arrive(L"local2", POPUP, 5, L"Second");
    Record* kept = arrive(L"agent-3", POPUP | KEEP, 5, L"Third");
    EXPECT_EQ(app.lists.toastQueue.GetCount(), 3);
    EXPECT_EQ(shownTitle().rfind(L"First", 0), 0u) << "the oldest first, one at a time";

    pressOk();
    EXPECT_EQ(shownTitle().rfind(L"Second", 0), 0u);
    pressOk();
    EXPECT_EQ(shownTitle().rfind(L"Third", 0), 0u);
    // Five seconds become 5000 ms. After 4999 ms the toast is still up, and the one remaining
    // millisecond closes it.
    advance(4999);
    EXPECT_NE(shownToast(), nullptr);
    advance(1);
    EXPECT_EQ(shownToast(), nullptr) << "the third timed out";

    // Only the OK on agent-1 reaches the agent. The OK on local2 and the third toast's time-out
    // add no command.
    EXPECT_EQ(commandsSoFar(), (std::vector<std::pair<std::string, Json>>{
                                   {"UIProcessNotificationXCmdMsgStruct", Json{"agent-1", 1}}}))
        << "OK on the local key and the time-out send nothing";
    EXPECT_TRUE(app.lists.toastQueue.IsEmpty());
    // The first and second records were deleted when their toasts closed. The third one survives
    // in the kept list, and its display count is back at 0.
    EXPECT_EQ(deletions, 2) << "the shown records no list keeps are gone";
    ASSERT_TRUE(app.lists.keptNotifications.Find(kept)) << "the kept record survives its toast";
    EXPECT_EQ(kept->title, L"Third");
    EXPECT_EQ(kept->displayCount, 0u);
}

// Size example: a 100x100 record gets a 150x150 window, and a 320x110 record gets a 320x150 one.
// Each side is raised to at least 150, and the window's bottom-right corner sits EDGE_MARGIN
// inside the work area.
TEST_F(NotificationToastTest, ItSitsInTheWorkAreasCornerAtLeast150SquareWithItsScrollingAreaAndTitle) {
    struct Case {
        const char* what;
        std::wstring key;
        std::uint16_t width, height;
        std::wstring title;
        std::wstring expectedPage;
    };
    const Case cases[] = {
        {"a small agent's toast: its title is markup", L"agent-7", 100, 100, L"<b>Update</b> & more",
         L"<div style=\"position:relative; height:110px; width:140px; overflow:auto;\"><div class=\"message_head\" "
         L"style=\"width:100%;\"><b>Update</b> &amp; more </div><p>Body of agent-7</p></div>"},
        {"a local toast: its title is the product's markup", L"local1", 320, 110, L"<b>Scan</b>",
         L"<div style=\"position:relative; height:110px; width:310px; overflow:auto;\"><div class=\"message_head\" "
         L"style=\"width:100%;\"><b>Scan</b> </div><p>Body of local1</p></div>"},
    };
    os::RECT workArea{};
    // The work area is read once for both cases, since the expected corner is measured from it.
    ASSERT_TRUE(os::SystemParametersInfoW(os::SPI_GETWORKAREA, 0, &workArea, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The page is checked as a string first, before any window exists. The & in the first
        // title comes out as &amp; and a space follows every title.
        EXPECT_EQ(tray::buildToastHtml(toastRecord(c.key, c.title, c.width, c.height)), c.expectedPage);

        arrive(c.key, POPUP, 0, c.title, 0, c.width, c.height);
        CNotificationDlg* toast = shownToast();
        ASSERT_NE(toast, nullptr);
        os::RECT rect{};
        ASSERT_TRUE(toast->GetWindowRect(&rect));
        const int width = std::max<int>(c.width, 150);
        const int height = std::max<int>(c.height, 150);
        EXPECT_EQ(rect.right, workArea.right - CNotificationDlg::EDGE_MARGIN) << "clear of the screen's edge";
        EXPECT_EQ(rect.bottom, workArea.bottom - CNotificationDlg::EDGE_MARGIN) << "clear of the taskbar";
        EXPECT_EQ(rect.right - rect.left, width);
        EXPECT_EQ(rect.bottom - rect.top, height);
        EXPECT_TRUE(toast->IsWindowVisible());
        // The toast must open without activation, or it would take keyboard focus from whatever
        // the person is using.
        EXPECT_NE(os::GetForegroundWindow(), toast->GetSafeHwnd()) << "shown without taking the focus";
        pressOk();
    }
}

// The title is markup as the body is: its formatting shows, and nothing in it runs or loads.
TEST_F(NotificationToastTest, TheTitleKeepsItsFormattingAndLosesWhatWouldRun) {
    struct Case {
        const char* what;
        std::wstring key;
        std::wstring title;
        std::wstring shownTitle;
    };
    const Case cases[] = {
        {"bold text", L"agent-8", L"Scan <b>finished</b> & clean", L"Scan <b>finished</b> &amp; clean"},
        {"an image whose error handler presses OK", L"agent-9",
         L"Done<img src=\"x.png\" onerror=\"document.getElementById('Ok').click()\">", L"Done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tray::buildToastHtml(toastRecord(c.key, c.title, 320, 110)),
                  L"<div style=\"position:relative; height:110px; width:310px; overflow:auto;\"><div class=\"message_head\" "
                  L"style=\"width:100%;\">" + c.shownTitle + L" </div><p>Body of " + c.key + L"</p></div>");

        arrive(c.key, POPUP, 0, c.title);
        CNotificationDlg* toast = shownToast();
        ASSERT_NE(toast, nullptr);
        const std::wstring page = toast->GetElement(L"body").innerHTML();
        EXPECT_NE(page.find(c.shownTitle + L" </div>"), std::wstring::npos) << vq::wideToUtf8(page);
        EXPECT_EQ(page.find(L"<img"), std::wstring::npos) << vq::wideToUtf8(page);
        pressOk();
    }
    // Exactly one acknowledgement per key shows that agent-9's came from pressOk and not from the
    // removed error handler.
    EXPECT_EQ(commandsSoFar(), (std::vector<std::pair<std::string, Json>>{
                                   {"UIProcessNotificationXCmdMsgStruct", Json{"agent-8", 1}},
                                   {"UIProcessNotificationXCmdMsgStruct", Json{"agent-9", 1}}}))
        << "each acknowledged once, by its OK";
}

// A toast made by its class name holds no record: it shows empty, at the smallest size, and OK closes
// it without telling anybody.
TEST_F(NotificationToastTest, AToastMadeWithoutARecordIsTheSmallestAndOkClosesIt) {
    // Creating the toast by class name gives one with no record. Open is never called, so there is
    // no owner and no list entry.
    const os::CRuntimeClass* record = os::CRuntimeClass::FromName("CNotificationDlg");
    ASSERT_NE(record, nullptr);
    auto* toast = dynamic_cast<CNotificationDlg*>(record->CreateObject());
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(toast->OpenWindow(CNotificationDlg::TEMPLATE_ID, nullptr, os::SW_SHOWNOACTIVATE));
    runQueued();
    const os::HWND window = toast->GetSafeHwnd();
    os::RECT rect{};
    ASSERT_TRUE(toast->GetWindowRect(&rect));
    // With no record the toast takes MIN_SIDE for both sides.
    EXPECT_EQ(rect.right - rect.left, CNotificationDlg::MIN_SIDE);
    EXPECT_EQ(rect.bottom - rect.top, CNotificationDlg::MIN_SIDE);
    click(*toast, L"Ok");
    runQueued();
    // The window is gone after the click, which the test checks through the saved handle because
    // the toast object may no longer exist.
    EXPECT_FALSE(os::IsWindow(window));
}

// A display time of 0 sets no timer, so even advancing by the timer maximum leaves the toast up.
// Enter, Esc and Alt+F4 are ignored, so only OK ends it here.
TEST_F(NotificationToastTest, WithoutADisplayTimeOnlyOkClosesItAndEnterEscAndAltF4LeaveItOpen) {
    arrive(L"agent-1", POPUP, 0);
    CNotificationDlg* toast = shownToast();
    ASSERT_NE(toast, nullptr);
    press(*toast, os::WM_KEYDOWN, os::VK_RETURN);
    press(*toast, os::WM_KEYDOWN, os::VK_ESCAPE);
    press(*toast, os::WM_SYSKEYDOWN, os::VK_F4);
    advance(os::USER_TIMER_MAXIMUM);
    EXPECT_EQ(shownToast(), toast);
    pressOk();
    EXPECT_EQ(shownToast(), nullptr);
}

TEST_F(NotificationToastTest, TheDisplayTimeIsCountedWithoutOverflowAndKeptToTheTimersMaximum) {
    const struct {
        std::uint32_t seconds;
        os::UINT milliseconds;
    } cases[] = {{1, 1000}, {5, 5000}, {2147483, 2147483000u}, {2147484, os::USER_TIMER_MAXIMUM},
                 {4294968, os::USER_TIMER_MAXIMUM}, {0xFFFFFFFFu, os::USER_TIMER_MAXIMUM}};
    // The table shows the rule. 2147483 s is 2147483000 ms and is kept as it is. 2147484 s would
    // be 2147484000 ms, which is past the timer maximum, so it is clamped to the maximum, as are
    // all larger values up to 0xFFFFFFFF.
    for (const auto& c : cases) EXPECT_EQ(tray::toastTimerPeriod(c.seconds), c.milliseconds) << c.seconds;

    // 4294968 s in 32-bit milliseconds would be 704 ms.
    arrive(L"agent-1", POPUP, 4294968);
    // A period wrapped to 704 ms would have closed the toast within this first second.
    advance(1000);
    EXPECT_NE(shownToast(), nullptr) << "the toast stays for its long display time";
    advance(os::USER_TIMER_MAXIMUM);
    EXPECT_EQ(shownToast(), nullptr);
}

// toast and kept give the expected list membership. deleted is 1 when routing drops the record
// during arrive.
struct RouteCase {
    const char* what;
    std::wstring key;
    std::uint8_t flags;
    bool toast;
    bool kept;
    int deleted;
};

TEST_F(NotificationToastTest, TheFlagsRouteARecordToTheToastTheMessageCentreBothOrNeither) {
    const RouteCase cases[] = {
        {"pop-up and kept: both lists", L"agent-1", POPUP | KEEP, true, true, 0},
        {"pop-up only", L"agent-2", POPUP, true, false, 0},
        {"kept only", L"agent-3", KEEP, false, true, 0},
        {"neither: deleted", L"agent-4", 0, false, false, 1},
        {"a withdrawal is no pop-up", L"agent-5", POPUP | WITHDRAW, false, false, 1},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        deletions = 0;
        Record* record = arrive(c.key, c.flags, 0);
        EXPECT_EQ(deletions, c.deleted);
        // A deleted record's pointer is dangling, so a dropped case stops here before reading it.
        if (c.deleted != 0) continue;
        EXPECT_EQ(app.lists.toastQueue.Find(record), c.toast);
        EXPECT_EQ(app.lists.keptNotifications.Find(record), c.kept);
        // Only a record queued for a toast is counted as shown. A record that is only kept stays
        // at 0.
        EXPECT_EQ(record->displayCount, c.toast ? 1u : 0u);
        EXPECT_EQ(shownToast() != nullptr, c.toast);
        if (c.toast) pressOk();
        // Each case must leave the toast list empty, so the next case's record is the oldest and
        // shows at once.
        EXPECT_EQ(app.lists.toastQueue.GetCount(), 0);
    }
}

// Two kept records, one with an agent key and one with a local key, are each withdrawn by a record
// of the same key.
TEST_F(NotificationToastTest, AWithdrawalTakesTheKeptRecordAwayAndTellsTheAgentOnlyOfItsOwnKeys) {
    for (const std::wstring key : {L"agent-1", L"local1"}) arrive(key, KEEP, 0);
    ASSERT_EQ(app.lists.keptNotifications.GetCount(), 2);
    deletions = 0;
    arrive(L"agent-1", KEEP | WITHDRAW, 0);
    arrive(L"local1", KEEP | WITHDRAW, 0);
    EXPECT_EQ(app.lists.keptNotifications.GetCount(), 0);
    // Four deletions: each withdrawal deletes the kept record it names and then itself. Only
    // agent-1 produces a command, with 2 as its second value rather than the 1 that an OK sends.
    EXPECT_EQ(deletions, 4) << "the kept records and the two withdrawals";
    EXPECT_EQ(commandsSoFar(), (std::vector<std::pair<std::string, Json>>{
                                   {"UIProcessNotificationXCmdMsgStruct", Json{"agent-1", 2}}}));
}

// A record merged into the queued toast of its key is shown by that toast: it is not counted for a
// toast of its own, so the message centre alone decides when it goes.
TEST_F(NotificationToastTest, ARecordMergedIntoAQueuedToastIsNotCountedForAToast) {
    // The second record of the same key arrives while the first is still queued for its toast. It
    // is merged into that toast, so the toast list keeps one entry and the second record is only
    // kept.
    Record* shown = arrive(L"agent-1", POPUP, 0, L"First");
    Record* again = arrive(L"agent-1", POPUP | KEEP, 0, L"Changed");
    EXPECT_EQ(shown->displayCount, 1u);
    EXPECT_EQ(again->displayCount, 0u);
    EXPECT_TRUE(app.lists.keptNotifications.Find(again));
    EXPECT_EQ(app.lists.toastQueue.GetCount(), 1);
    deletions = 0;
    // Removing the merged record from the message centre deletes it at once; the toast does not
    // hold it.
    EXPECT_TRUE(app.lists.keptNotifications.Remove(again, false));
    EXPECT_EQ(deletions, 1) << "the message centre's removal deletes it";
    // The OK then deletes the first record, which no list keeps, bringing the count to 2.
    pressOk();
    EXPECT_EQ(deletions, 2);
}

// The holder count is the tray's: a count carried by the message counts no toast.
TEST_F(NotificationToastTest, ACountCarriedByTheMessageKeepsNoRecordAlive) {
    // The message's count of 7 does not hold the record. One OK deletes it.
    arrive(L"agent-1", POPUP, 0, L"Title", 7);
    pressOk();
    EXPECT_EQ(deletions, 1);
}

// A closing toast takes its own record out of the toast list, wherever it stands, and the next
// record, the oldest, gets its toast.
TEST_F(NotificationToastTest, AClosingToastTakesItsOwnRecordOutNotTheOldest) {
    // The waiting record is queued first, so it is the oldest. The shown record is queued second,
    // is also kept, and is opened directly.
    CountedRecord* waiting = queuedForToast(L"agent-waiting", L"Waiting");
    CountedRecord* shown = queuedForToast(L"agent-shown", L"Shown");
    ASSERT_EQ(app.lists.keptNotifications.PushOrUpdate(shown), NotificationQueue::PushResult::Queued);
    ASSERT_TRUE(CNotificationDlg::Open(shown, &mainWindow));
    runQueued();

    // The OK removes the shown record from the toast list even though it is not at the head. The
    // waiting record then gets its toast.
    pressOk();
    EXPECT_FALSE(app.lists.toastQueue.Find(shown));
    EXPECT_TRUE(app.lists.toastQueue.Find(waiting)) << "the oldest waits for its toast, which shows now";
    EXPECT_EQ(shownTitle().rfind(L"Waiting", 0), 0u);
    EXPECT_TRUE(app.lists.keptNotifications.Find(shown));
    EXPECT_EQ(shown->title, L"Shown");
    // The shown record is still in the kept list, so nothing has been deleted yet. The second OK
    // deletes the waiting record, which no list keeps.
    EXPECT_EQ(deletions, 0);
    pressOk();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(commandsSoFar(), (std::vector<std::pair<std::string, Json>>{
                                   {"UIProcessNotificationXCmdMsgStruct", Json{"agent-shown", 1}},
                                   {"UIProcessNotificationXCmdMsgStruct", Json{"agent-waiting", 1}}}));
}

TEST_F(NotificationToastTest, AToastWhoseWindowCannotBeMadeLetsGoOfItsRecordAndTheNextShows) {
    // Window creation fails once. The record is deleted and exactly one tray log line names the
    // toast's template.
    os::failNextWindowCreations(1);
    arrive(L"agent-1", POPUP, 0, L"Lost");
    EXPECT_EQ(deletions, 1);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Line=220. The window of dialog template " + std::to_string(CNotificationDlg::TEMPLATE_ID) +
                                 " could not be created",
                             0),
              0u)
        << lines[0];
    // The failure leaves nothing behind, so the next notification shows normally.
    arrive(L"agent-2", POPUP, 0, L"Shown");
    EXPECT_EQ(shownTitle().rfind(L"Shown", 0), 0u);
    pressOk();
}

// Two records are queued and only the newer is shown, opened with the frame window as its owner.
TEST_F(NotificationToastTest, AToastOpenWhenItsOwnerGoesGoesWithItAndOpensNoOther) {
    CountedRecord* waiting = queuedForToast(L"agent-waiting", L"Waiting");
    CountedRecord* shown = queuedForToast(L"agent-shown", L"Open at the end");
    ASSERT_TRUE(CNotificationDlg::Open(shown, &mainWindow));
    runQueued();
    ASSERT_EQ(shownTitle().rfind(L"Open at the end", 0), 0u);

    // The program ends: its frame, the toasts' owner, is destroyed.
    app.m_pMainWnd = nullptr;
    // Destroying the owner takes the shown toast and its record with it.
    mainWindow.DestroyWindow();
    runQueued();

    // The waiting record gets no toast. It stays queued for the lists to free, and no OK means no
    // command.
    EXPECT_EQ(shownToast(), nullptr) << "no toast opens while the program ends";
    EXPECT_EQ(deletions, 1) << "the shown toast and its record are gone";
    EXPECT_EQ(app.lists.toastQueue.GetCount(), 1);
    EXPECT_TRUE(app.lists.toastQueue.Find(waiting)) << "the waiting record stays for the lists to free";
    EXPECT_TRUE(commandsSoFar().empty());
}

TEST_F(NotificationToastTest, TheStatusPageShowsAKeptRecordWhenItComesAndNoLongerWhenItIsWithdrawn) {
    // The control centre opens on its status page. A kept record's arrival alone must update
    // info_center and message_counter, with no click or page switch.
    auto* centre = new tray::CControlCenterDlg(app, &mainWindow);
    ASSERT_TRUE(centre->OpenWindow(tray::CONTROL_CENTER_TEMPLATE, &mainWindow));
    runQueued();
    ASSERT_EQ(centre->page, tray::PAGE_STATUS_VIEW);
    const auto shows = [&](const wchar_t* id) { return centre->GetElement(id).innerText(); };
    ASSERT_EQ(shows(L"info_center").find(L"Scan finished"), std::wstring::npos);

    arrive(L"agent-1", KEEP, 0, L"Scan finished");
    EXPECT_NE(shows(L"info_center").find(L"Scan finished"), std::wstring::npos) << "no click brought it";
    EXPECT_NE(shows(L"message_counter").find(tray::loadMessageText(0x70118)), std::wstring::npos);

    // After the withdrawal the title leaves info_center and the counter shows a different loaded
    // text.
    arrive(L"agent-1", KEEP | WITHDRAW, 0);
    EXPECT_EQ(shows(L"info_center").find(L"Scan finished"), std::wstring::npos) << shows(L"info_center");
    EXPECT_NE(shows(L"message_counter").find(tray::loadMessageText(0x70117)), std::wstring::npos);
    centre->RequestClose();
    runQueued();
}

TEST_F(NotificationToastTest, ADetectionOrARemovalsResultAsksTheShownToastToClose) {
    // The detection is answered at once, so no alert of its own stands in the way.
    app.uiSettings.AutoRemoveMalware = 1;
    // ShowSaveYourDocuments is off as well, so no prompt of its own stands in the way of the
    // detection's result.
    app.uiSettings.ShowSaveYourDocuments = 0;
    const struct {
        const char* what;
        std::function<void()> arrives;
    } cases[] = {
        {"a detection",
         [&] {
             auto threat = std::make_unique<tray::DetectedThreat>();
             threat->nodeId = 7001;
             ASSERT_TRUE(app.lists.detectedThreats.Push(std::move(threat)));
             alerts.OnMalwareDetected();
         }},
        {"a removal's result", [&] { alerts.OnMalwareRemoved(); }},
    };
    // In each case a toast with no display time is shown, the event arrives, and the toast must
    // close with its record deleted and the toast list empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        deletions = 0;
        arrive(L"agent-1", POPUP, 0, L"Until OK");
        ASSERT_EQ(shownTitle().rfind(L"Until OK", 0), 0u);
        c.arrives();
        runQueued();
        EXPECT_EQ(shownToast(), nullptr) << "without a display time only OK or the frame closes it";
        EXPECT_TRUE(app.lists.toastQueue.IsEmpty());
        EXPECT_EQ(deletions, 1) << "the record went with its toast";
    }
}

// The reader queues what the agent sends and posts one message for each; the frame takes them in that
// order. A notification the agent sends after a removal is not closed by that removal, even when the
// reader has queued it before the frame has come to the removal.
TEST_F(NotificationToastTest, ANotificationThatCameAfterARemovalIsNotClosedByIt) {
    // The records are queued without any message. The frame then gets two notification messages
    // and one removal message, in the order the reader would post them.
    auto queue = [&](const std::wstring& key, std::uint8_t flags, const std::wstring& title) {
        auto* record = new CountedRecord(deletions);
        record->key = key;
        record->flags = flags;
        record->title = title;
        // 20 s gives a 20000 ms time-out, so the later advance of 20000 shows the toast ends by
        // its timer and not by the removal.
        record->durationSeconds = 20;
        record->width = 320;
        record->height = 190;
        EXPECT_EQ(app.lists.incomingNotifications.PushOrUpdate(record), NotificationQueue::PushResult::Queued);
    };
    // The removal's reportable event (for the message centre), the removal, then the agent's toast.
    queue(L"local1", KEEP, L"Threat detected");
    queue(L"removal-summary", POPUP, L"Your computer is clean again");
    alerts.OnNotification();
    alerts.OnMalwareRemoved();
    alerts.OnNotification();
    runQueued();
    // The summary toast is still shown after the queue runs, so the removal handled in between did
    // not close it.
    EXPECT_EQ(shownTitle().rfind(L"Your computer is clean again", 0), 0u) << shownTitle();
    advance(20000);
    EXPECT_EQ(shownToast(), nullptr) << "it goes at its time-out";
}

}  // namespace
}  // namespace agentstatetest
