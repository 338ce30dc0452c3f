// The control centre on a real dialog window with the product's own pages: its tabs load their
// pages and hand over the left page's ticks, the refresh buttons refuse while the agent is not
// running, the status page follows the agent's state, the message centre's markup, and a close
// while the agent runs clears every tick; and, with the agent stand-in recording the wire, what the
// commands on the items send, refuse and ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tray/dialogs/AgentForDialogs.h"
#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "control-center/CControlCenterDlg.h"
#include "tray/dialogs/HarbinalTesting.h"
#include "foundation/TrayTexts.h"
#include "base/HtmlDialogEntry.h"
#include "models/ProcessItem.h"
#include "models/QuarantineItem.h"
#include "models/TrusteeItem.h"
#include "os/Windows.h"
#include "support/AgentProcess.h"

namespace {

using harbinaltest::HarbinalFixture;
using traytest::BoxSequence;
using Json = nlohmann::json;

// The person at the file-open dialog: for each chooser that opens, the name to choose in the
// folder given (an empty name cancels); every box that shows meanwhile, and with `boxAfterLast`
// the one after the last chooser, is answered with its first button (`whileLastBoxShown` runs on
// the person's thread while that one waits for its answer). After those, or once what the test
// expects has not come within the deadline, the person keeps watching until the test asks for
// the boxes (by then its call has returned): the call waits for the person without a deadline, so
// a chooser that comes later is cancelled and a box answered, and the test fails instead of hanging.
class ChooserPerson {
public:
    ChooserPerson(const std::string& machineRoot, const std::string& folder, std::vector<std::string> names,
                  bool boxAfterLast, std::function<void()> whileLastBoxShown = {})
        : thread_([this, machineRoot, folder, names, boxAfterLast, whileLastBoxShown] {
              os::detail::DesktopClient desktop(machineRoot, 1);
              Json last;
              for (const std::string& name : names) {
                  Json chooser;
                  if (!testsupport::waitUntil([&] {
                          const Json state = Json::parse(desktop.state());
                          if (!state["boxes"].empty()) answer(desktop, state["boxes"][0]);
                          if (state["choosers"].empty() || state["choosers"][0]["id"] == last) return false;
                          chooser = state["choosers"][0];
                          return true;
                      })) {
                      missed_ = true;
                      break;
                  }
                  last = chooser["id"];
                  desktop.act(Json{{"action", "chooser.show"}, {"chooser", last}, {"folder", folder}}.dump());
                  desktop.act(Json{{"action", name.empty() ? "chooser.cancel" : "chooser.choose"},
                                   {"chooser", last},
                                   {"name", name}}.dump());
              }
              if (boxAfterLast && !missed_)
                  missed_ = !testsupport::waitUntil([&] {
                      const Json boxes = Json::parse(desktop.state())["boxes"];
                      if (boxes.empty()) return false;
                      if (whileLastBoxShown) whileLastBoxShown();
                      answer(desktop, boxes[0]);
                      return true;
                  });
              testsupport::waitWithoutDeadline([&] {
                  if (callReturned_) return true;
                  const Json state = Json::parse(desktop.state());
                  if (!state["boxes"].empty()) answer(desktop, state["boxes"][0]);
                  if (!state["choosers"].empty() && state["choosers"][0]["id"] != last) {
                      last = state["choosers"][0]["id"];
                      unexpectedChoosers_.push_back(state["choosers"][0]);
                      desktop.act(Json{{"action", "chooser.cancel"}, {"chooser", last}}.dump());
                  }
                  return false;
              });
          }) {}
    ChooserPerson(const ChooserPerson&) = delete;
    ChooserPerson& operator=(const ChooserPerson&) = delete;
    ~ChooserPerson() { shown(); }
    // The texts of the boxes answered, in order; asked once the call that shows them has returned.
    std::vector<std::string> boxes() {
        std::vector<std::string> texts;
        for (const Json& box : shown()) texts.push_back(box["text"].get<std::string>());
        return texts;
    }
    // What each box answered showed (text, icon, buttons ...), in order; asked as boxes() is.
    std::vector<Json> shown() {
        if (thread_.joinable()) {
            callReturned_ = true;
            thread_.join();
            if (missed_)
                ADD_FAILURE() << "a chooser or box the test expected did not come within "
                              << testsupport::TestMachine::PROCESS_TIMEOUT.count() << " ms";
            if (!unexpectedChoosers_.empty())
                ADD_FAILURE() << "choosers came that the test did not expect: " << Json(unexpectedChoosers_).dump();
        }
        return boxes_;
    }

private:
    void answer(os::detail::DesktopClient& desktop, const Json& box) {
        boxes_.push_back(box);
        desktop.act(Json{{"action", "box.answer"}, {"box", box["id"]}, {"button", box["buttons"][0]}}.dump());
    }

    std::atomic<bool> callReturned_{false};
    bool missed_ = false;  // the thread's until it is joined
    std::vector<Json> unexpectedChoosers_;  // the thread's until it is joined
    std::vector<Json> boxes_;
    std::thread thread_;
};
using os::detail::deliverHtmlDialogInput;
using tray::CControlCenterDlg;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ControlCenterDialogTest : public HarbinalFixture {
protected:
    void SetUp() override {
        // The product's pages and template beside the base fixture's, in the machine's library.
        const std::filesystem::path shared = std::filesystem::path(KWZ_OUTSIDE_RESOURCES) / "PanelShared.dll";
        for (const char* page : {"120", "121", "122", "123", "124", "177", "520"})
            writeMachineFile(std::string("drive_c/Program Files/Kwz/PanelShared.dll/html/") + page + ".htm",
                             readFile(shared / "html" / (std::string(page) + ".htm")));
        for (const char* dialog : {"103", "420"})
            writeMachineFile(std::string("drive_c/Program Files/Kwz/PanelShared.dll/dialogs/") + dialog + ".dialog",
                             readFile(shared / "dialogs" / (std::string(dialog) + ".dialog")));
        writeMachineFile("drive_c/Program Files/Kwz/PanelShared.dll/strings.txt", readFile(shared / "strings.txt"));
        HarbinalFixture::SetUp();
    }

    CControlCenterDlg* openCentre() {
        auto* centre = new CControlCenterDlg(app, &frame);
        if (!centre->OpenWindow(tray::CONTROL_CENTER_TEMPLATE, &frame)) return nullptr;
        runQueued();
        return centre;
    }
    void click(CControlCenterDlg& centre, const wchar_t* id) {
        os::protocol::DialogInput in;
        in.window = reinterpret_cast<std::uintptr_t>(centre.GetSafeHwnd());
        in.node = centre.GetElement(id).nodeId();
        in.event = "click";
        ASSERT_TRUE(deliverHtmlDialogInput(in)) << narrow(id);
        runQueued();
    }
    static std::string narrow(const std::wstring& text) { return harbinaltest::narrow(text); }
    static std::string machineRoot() { return std::getenv("OSLAYER_ROOT"); }
    void closeCentre(CControlCenterDlg* centre) {
        centre->RequestClose();
        runQueued();
    }

    traytest::SampleTexts texts;
};

TEST_F(ControlCenterDialogTest, EachTabLoadsItsPageAndTheCentreFillsIt) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(app.controlCenter, centre);
    EXPECT_EQ(tray::controlCenterNavigator(), centre);
    struct Case {
        const wchar_t* tab;
        int page;
        const wchar_t* resource;
        const wchar_t* filled;  // an element the page's filling writes
    };
    const Case cases[] = {
        {L"TabOptions", tray::PAGE_OPTIONS_VIEW, L"124", L"AutoremoveOptionDescription"},
        {L"TabQuarantined", tray::PAGE_QUARANTINED_VIEW, L"121", L"TabQuarantinedDescription"},
        {L"TabAllowed", tray::PAGE_ALLOWED_VIEW, L"122", L"TdAllowedTabDescription"},
        {L"TabMonitored", tray::PAGE_MONITORED_VIEW, L"123", L"Description"},
        {L"TabActivity", tray::PAGE_ACTIVITY_VIEW, L"177", L"Description"},
        {L"TabStatus", tray::PAGE_STATUS_VIEW, L"120", L"InformationCenter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.tab));
        click(*centre, c.tab);
        EXPECT_EQ(centre->page, c.page);
        const std::wstring url = centre->GetCurrentUrl();
        EXPECT_EQ(url.substr(url.size() - 4), std::wstring(L"/") + c.resource);
        EXPECT_FALSE(centre->GetElement(c.filled).innerText().empty());
    }
    closeCentre(centre);
    EXPECT_EQ(app.controlCenter, nullptr);
    EXPECT_EQ(tray::controlCenterNavigator(), nullptr);
}

TEST_F(ControlCenterDialogTest, ATickedItemGoesToTheApplicationWhenItIsClickedAndCloseClearsTheTicks) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->agentState = tray::AGENT_RUNNING;
    app.lists.quarantineList.Add(std::make_unique<tray::QuarantineItem>(L"q:1"));
    app.lists.quarantineList.Add(std::make_unique<tray::QuarantineItem>(L"q:2"));
    click(*centre, L"TabOptions");
    click(*centre, L"TabQuarantined");
    ASSERT_TRUE(centre->GetElement(L"q:2")) << narrow(app.lists.quarantineList.tableHtml);
    centre->GetElement(L"q:2").setChecked(true);
    click(*centre, L"q:2");
    EXPECT_EQ(app.selectedQuarantineItems, (std::vector<std::wstring>{L"q:2"}));
    EXPECT_EQ(app.lists.quarantineList.GetAt(1)->checked, 1u);

    closeCentre(centre);
    EXPECT_EQ(app.lists.quarantineList.GetAt(1)->checked, 0u) << "a close while the agent runs clears the ticks";
    EXPECT_TRUE(app.selectedQuarantineItems.empty());
}

TEST_F(ControlCenterDialogTest, TheRefreshButtonsRefuseWhileTheAgentIsNotRunningThePlainTabsDoNot) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->agentState = tray::AGENT_STOPPED;
    click(*centre, L"TabOptions");
    click(*centre, L"TabAllowed");
    EXPECT_EQ(centre->page, tray::PAGE_ALLOWED_VIEW) << "the plain tab works whatever the agent's state";
    EXPECT_NE(centre->GetElement(L"trustees_table").innerHTML().find(tray::loadMessageText(0x7008A)),
              std::wstring::npos);
    {
        traytest::DesktopBoxAnswerer answerer(machineRoot(), "ok");
        // Called as the button's event would call it: the box's own loop must not meet the test
        // pump's quit message.
        centre->OnTabAllowedRefreshClick(nullptr);
        EXPECT_EQ(answerer.box()["text"], narrow(tray::loadMessageText(0x70093)));
    }
    EXPECT_EQ(centre->page, tray::PAGE_ALLOWED_VIEW);
    closeCentre(centre);
}

TEST_F(ControlCenterDialogTest, TheStatusPageFollowsTheAgentsState) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    struct Case {
        int state;
        std::uint32_t text;
        const wchar_t* image;
        const wchar_t* button;  // the active button's id, or the inactive picture's image
    };
    const Case cases[] = {
        {tray::AGENT_RUNNING, 0x7008F, L"status_on.gif", L"id=\"StopAgent\""},
        {tray::AGENT_STOPPING, 0x70091, L"status_off.gif", L"b_stop_f2.png"},
        {tray::AGENT_STOPPED, 0x70090, L"status_off.gif", L"id=\"StartAgent\""},
        {tray::AGENT_STARTING, 0x70092, L"status_off.gif", L"b_start_f2.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        centre->agentState = c.state;
        centre->UpdateAgentStatus(true);
        EXPECT_EQ(centre->GetElement(L"protection_status_top").innerText(), tray::loadMessageText(c.text));
        EXPECT_NE(centre->GetElement(L"status_image").innerHTML().find(c.image), std::wstring::npos);
        const std::wstring button = centre->GetElement(L"start_stop_button").innerHTML();
        EXPECT_NE(button.find(c.button), std::wstring::npos) << narrow(button);
    }
    closeCentre(centre);
}

vq::NotificationMsgStruct* notification(const std::wstring& key, const std::wstring& title, std::uint8_t flags,
                                        std::uint64_t expiry) {
    auto* made = new vq::NotificationMsgStruct;
    made->key = key;
    made->title = title;
    made->body = L"<p>body of " + key + L"</p>";
    made->flags = flags;
    made->expiryTime = expiry;
    return made;
}

constexpr std::uint64_t FUTURE = 4102444800;  // 2100-01-01

TEST_F(ControlCenterDialogTest, TheMessageCentreShowsAnEmptyQueueOneRecordOrTheListOfTheUnexpired) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    tray::NotificationQueue& queue = app.lists.keptNotifications;

    centre->BuildMessageCenter();
    EXPECT_EQ(centre->infoCenterHtml, tray::formatMessageText(0x70045, {L"KWZ TPN", app.GetAppTitle()}));
    // Shown whether or not the protection runs: it must not claim that it does.
    EXPECT_EQ(centre->infoCenterHtml.find(L"watching over"), std::wstring::npos) << narrow(centre->infoCenterHtml);
    EXPECT_EQ(centre->infoNavigatorHtml, L"");

    queue.PushOrUpdate(notification(L"k\"1", L"<i>Offer</i>", 0x08, FUTURE));
    centre->BuildMessageCenter();
    EXPECT_EQ(centre->infoCenterHtml,
              L"<div class=\"pad\"><span class=\"msgLink\" style=\"font-weight: bold; color: #0000ff\">Information</span>"
              L"<b>&lt;i&gt;Offer&lt;/i&gt;</b></div><br><p>body of k\"1</p>");
    std::wstring deleteButton;
    centre->BuildImageButtonHtml(deleteButton, L"delete", L"MsgDelete", 0, true, false);
    EXPECT_EQ(centre->infoNavigatorHtml,
              L"<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td><img border=\"0\" src=\"arrow1.png\"></td>"
              L"<td><img border=\"0\" src=\"arrow2.png\"></td><td><a href=\"#k&quot;1\">" + deleteButton +
                  L"</a></td></tr></table>");
    centre->BuildMessageCounter();
    EXPECT_EQ(centre->messageCounterHtml, L"&nbsp;(1 new message)&nbsp;");

    queue.PushOrUpdate(notification(L"old", L"Expired", 0x10, 1));
    queue.PushOrUpdate(notification(L"k3", L"Reminder", 0x00, FUTURE));
    queue.SetCurrentKey(L"");
    centre->BuildMessageCenter();
    const std::wstring entry3 =
        L"<span class=\"msgLink\" style=\"font-weight: bold; color: #008700\">Status</span><span class=\"msgLink\">"
        L"Reminder &nbsp;</span><nobr><a id=\"MsgTitle\" class=\"msgLink\" href=\"#k3\">Show</a><span "
        L"class=\"msgLink\">&nbsp;|&nbsp;</span><a id=\"MsgDelete\" class=\"msgLink\" href=\"#k3\">Delete</a></nobr>"
        L"<br><hr style=\"color: #d0d0d0\"/>";
    const std::wstring entry1 =
        L"<span class=\"msgLink\" style=\"font-weight: bold; color: #0000ff\">Information</span><span "
        L"class=\"msgLink\">&lt;i&gt;Offer&lt;/i&gt; &nbsp;</span><nobr><a id=\"MsgTitle\" class=\"msgLink\" "
        L"href=\"#k&quot;1\">Show</a><span class=\"msgLink\">&nbsp;|&nbsp;</span><a id=\"MsgDelete\" "
        L"class=\"msgLink\" href=\"#k&quot;1\">Delete</a></nobr><br><hr style=\"color: #d0d0d0\"/>";
    EXPECT_EQ(centre->infoCenterHtml, L"<div class=\"pad\">" + entry3 + entry1 + L"</div>");
    EXPECT_EQ(queue.GetCount(), 2) << "the expired record left the queue as the list was built";
    closeCentre(centre);
}

TEST_F(ControlCenterDialogTest, ShowAndDeleteLinksSelectAndRemoveTheMessageByItsKeyReadBackWhole) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    tray::NotificationQueue& queue = app.lists.keptNotifications;
    queue.PushOrUpdate(notification(L"a#\"1", L"First", 0, FUTURE));
    queue.PushOrUpdate(notification(L"b", L"Second", 0, FUTURE));
    queue.PushOrUpdate(notification(L"c", L"Third", 0, FUTURE));
    click(*centre, L"TabStatus");
    ASSERT_TRUE(centre->GetElement(L"MsgTitle"));
    click(*centre, L"MsgTitle");
    EXPECT_EQ(queue.GetCurrentKey(), L"c") << "the first Show link is the newest record's";
    EXPECT_NE(centre->GetElement(L"info_center").innerHTML().find(L"body of c"), std::wstring::npos);

    queue.SetCurrentKey(L"a#\"1");
    click(*centre, L"TabStatus");
    click(*centre, L"MsgDelete");
    EXPECT_EQ(queue.FindByKey(L"a#\"1"), nullptr) << "the record whose key holds # and \" was deleted";
    EXPECT_EQ(queue.GetCount(), 2);
    closeCentre(centre);
}

// The header's sort commands: level and process id order the process list whatever page is shown;
// the other columns order the shown page's list when it has that column, and elsewhere the command
// only draws the table again. What each list is sorted by shows in its header's arrow.
TEST_F(ControlCenterDialogTest, EachSortCommandOrdersTheListItsColumnBelongsTo) {
    using C = CControlCenterDlg;
    using tray::SortState;
    // The sort orders every list starts from here: process id, date, file name and date.
    struct Orders {
        std::pair<int, bool> processes{tray::SORT_PROCESS_ID, true};
        std::pair<int, bool> quarantine{tray::SORT_DATE, false};
        std::pair<int, bool> allowed{tray::SORT_FILE_NAME, true};
        std::pair<int, bool> activity{tray::SORT_DATE, false};
    };
    struct Case {
        const char* what;
        const wchar_t* tab;
        os::HRESULT (C::*command)(os::IHTMLElement*);
        int clicks;
        Orders after;
    };
    const Orders start;
    auto with = [](Orders orders, std::pair<int, bool> Orders::*list, int column, bool ascending) {
        orders.*list = {column, ascending};
        return orders;
    };
    const Case cases[] = {
        {"level on the quarantine page", L"TabQuarantined", &C::OnSortByLevelClick, 1,
         with(start, &Orders::processes, tray::SORT_LEVEL, true)},
        {"process id on the allowed page turns the process list", L"TabAllowed", &C::OnSortByPidClick, 1,
         with(start, &Orders::processes, tray::SORT_PROCESS_ID, false)},
        {"level on the status page", L"TabStatus", &C::OnSortByLevelClick, 1,
         with(start, &Orders::processes, tray::SORT_LEVEL, true)},
        {"user on the monitored page only rebuilds", L"TabMonitored", &C::OnSortByUserClick, 1, start},
        {"event on the quarantine page only rebuilds", L"TabQuarantined", &C::OnSortByEventClick, 1, start},
        {"file name on the activity page only rebuilds", L"TabActivity", &C::OnSortByFileClick, 1, start},
        {"date on the status page only rebuilds", L"TabStatus", &C::OnSortByDateClick, 1, start},
        {"file name on the monitored page", L"TabMonitored", &C::OnSortByFileClick, 1,
         with(start, &Orders::processes, tray::SORT_FILE_NAME, true)},
        {"user on the allowed page", L"TabAllowed", &C::OnSortByUserClick, 1,
         with(start, &Orders::allowed, tray::SORT_USER, true)},
        {"event on the activity page", L"TabActivity", &C::OnSortByEventClick, 1,
         with(start, &Orders::activity, tray::SORT_EVENT, false)},
        {"date again on the quarantine page turns it", L"TabQuarantined", &C::OnSortByDateClick, 1,
         with(start, &Orders::quarantine, tray::SORT_DATE, true)},
        {"date twice on the quarantine page turns it back", L"TabQuarantined", &C::OnSortByDateClick, 2, start},
    };
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->agentState = tray::AGENT_RUNNING;
    auto orderOf = [](const SortState& state) { return std::make_pair(state.column(), state.ascending()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tray::CProcessArray::sortState.set(start.processes.first, start.processes.second);
        tray::CQuarantineArray::sortState.set(start.quarantine.first, start.quarantine.second);
        tray::CTrusteesArray::sortState.set(start.allowed.first, start.allowed.second);
        tray::CActivityArray::sortState.set(start.activity.first, start.activity.second);
        // The page is left and loaded again through a tab that leads to it.
        click(*centre, std::wstring(c.tab) == L"TabActivity" ? L"TabMonitored" : L"TabOptions");
        click(*centre, c.tab);
        // Called as the header's click would call it: the command needs no header of its own there.
        for (int i = 0; i < c.clicks; ++i) (centre->*c.command)(nullptr);
        runQueued();
        EXPECT_EQ(orderOf(tray::CProcessArray::sortState), c.after.processes);
        EXPECT_EQ(orderOf(tray::CQuarantineArray::sortState), c.after.quarantine);
        EXPECT_EQ(orderOf(tray::CTrusteesArray::sortState), c.after.allowed);
        EXPECT_EQ(orderOf(tray::CActivityArray::sortState), c.after.activity);
    }
    closeCentre(centre);
}

// A Japanese interface shows the backslash of a text as the yen sign; an id the page hands back
// keeps its backslash, so an item whose id holds one can be ticked and a message whose key holds
// one can be deleted.
TEST_F(ControlCenterDialogTest, AnIdWithABackslashReadsBackWholeInAJapaneseInterface) {
    const std::wstring language = app.uiSettings.LanguageLocale;
    app.uiSettings.LanguageLocale = L"JA_JP";
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->agentState = tray::AGENT_RUNNING;
    app.lists.quarantineList.Add(std::make_unique<tray::QuarantineItem>(L"C:\\q\\1"));
    click(*centre, L"TabOptions");
    click(*centre, L"TabQuarantined");
    ASSERT_TRUE(centre->GetElement(L"C:\\q\\1")) << narrow(app.lists.quarantineList.tableHtml);
    centre->GetElement(L"C:\\q\\1").setChecked(true);
    click(*centre, L"C:\\q\\1");
    EXPECT_EQ(app.selectedQuarantineItems, (std::vector<std::wstring>{L"C:\\q\\1"}));
    EXPECT_EQ(app.lists.quarantineList.GetAt(0)->checked, 1u);

    tray::NotificationQueue& queue = app.lists.keptNotifications;
    queue.PushOrUpdate(notification(L"k\\1", L"First", 0, FUTURE));
    queue.PushOrUpdate(notification(L"k2", L"Second", 0, FUTURE));
    queue.SetCurrentKey(L"k\\1");
    click(*centre, L"TabStatus");
    click(*centre, L"MsgDelete");
    EXPECT_EQ(queue.FindByKey(L"k\\1"), nullptr) << "the message whose key holds a backslash was deleted";
    EXPECT_EQ(queue.GetCount(), 1);
    closeCentre(centre);
    app.uiSettings.LanguageLocale = language;
}

TEST_F(ControlCenterDialogTest, ACommandSaysWhatFailedOnlyAfterItLetGoOfTheList) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->agentState = tray::AGENT_RUNNING;
    auto item = std::make_unique<tray::QuarantineItem>(L"q1");
    item->user = app.userName;
    app.lists.quarantineList.Add(std::move(item));
    click(*centre, L"TabOptions");
    click(*centre, L"TabQuarantined");
    centre->GetElement(L"q1").setChecked(true);
    std::atomic<int> listFreeWhileShown{0};
    {
        // The tray is not registered here, so the agent never gets the command: the send fails.
        BoxSequence person(machineRoot(), {"yes", "ok"}, [&] {
            if (tray::ExclusiveHold hold(app.lists.quarantineList.lock()); !hold) return;
            ++listFreeWhileShown;
        });
        centre->OnDestroyClick(nullptr);
        EXPECT_EQ(person.texts(), (std::vector<std::string>{narrow(tray::loadMessageText(0x70055)),
                                                            narrow(tray::loadMessageText(0x7000E))}));
    }
    EXPECT_EQ(listFreeWhileShown, 2) << "no box waits while the command holds the list";
    EXPECT_EQ(app.lists.quarantineList.GetCount(), 0) << "the item goes whether the agent took the command or not";
    EXPECT_FALSE(centre->GetElement(L"q1")) << "the table was rebuilt without it";
    closeCentre(centre);
}

TEST_F(ControlCenterDialogTest, TheCounterLinkBringsBackTheListOfMessagesAtOnce) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    tray::NotificationQueue& queue = app.lists.keptNotifications;
    queue.PushOrUpdate(notification(L"a", L"First", 0, FUTURE));
    queue.PushOrUpdate(notification(L"b", L"Second", 0, FUTURE));
    queue.SetCurrentKey(L"b");
    click(*centre, L"TabStatus");
    EXPECT_NE(centre->GetElement(L"info_center").innerHTML().find(L"body of b"), std::wstring::npos);
    const std::vector<os::IHTMLElement> links = centre->GetElement(L"message_counter").children();
    ASSERT_EQ(links.size(), 1u) << narrow(centre->GetElement(L"message_counter").innerHTML());
    os::protocol::DialogInput in;
    in.window = reinterpret_cast<std::uintptr_t>(centre->GetSafeHwnd());
    in.node = links[0].nodeId();
    in.event = "click";
    ASSERT_TRUE(deliverHtmlDialogInput(in));
    runQueued();
    EXPECT_EQ(queue.GetCurrentKey(), L"");
    const std::wstring shown = centre->GetElement(L"info_center").innerHTML();
    EXPECT_NE(shown.find(L"Second"), std::wstring::npos) << narrow(shown);
    EXPECT_NE(shown.find(L"First"), std::wstring::npos) << narrow(shown);
    closeCentre(centre);
}

// The options page as the save command finds it: the options' boxes set as the person left them.
class OptionsPageTest : public ControlCenterDialogTest {
protected:
    CControlCenterDlg* openOptions() {
        app.uiSettings.AutoRemoveMalware = 0;
        app.uiSettings.ShowSaveYourDocuments = 0;
        app.uiSettings.ShowMalwareRemovalInProgress = 1;
        app.uiSettings.ShowMalwareRemoved = 1;
        app.uiSettings.LanguageLocale = L"EN_US";
        CControlCenterDlg* centre = openCentre();
        if (centre != nullptr) click(*centre, L"TabOptions");
        return centre;
    }
    // Saves as the button's event would, answering the boxes in turn; their texts.
    std::vector<std::string> save(CControlCenterDlg& centre, std::vector<std::string> answers) {
        BoxSequence person(machineRoot(), std::move(answers));
        centre.OnSaveSettingsClick(nullptr);
        return person.texts();
    }
};

TEST_F(OptionsPageTest, SavingWithoutAChangeSaysNothingChanged) {
    CControlCenterDlg* centre = openOptions();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(save(*centre, {"ok"}), (std::vector<std::string>{"Nothing was changed."}));
    closeCentre(centre);
}

TEST_F(OptionsPageTest, AMachineWideOptionTheWatcherCannotSaveGoesBackAsItWas) {
    CControlCenterDlg* centre = openOptions();
    ASSERT_NE(centre, nullptr);
    centre->GetElement(L"hide_malware_detected").setChecked(true);
    centre->GetElement(L"show_malware_removed").setChecked(false);
    // No watcher runs in this machine: the machine-wide part fails with its text.
    const std::vector<std::string> texts = save(*centre, {"ok", "ok"});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("KWZTPNWatcher"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "Your settings were saved.") << "the per-user option was still saved";
    EXPECT_EQ(app.uiSettings.AutoRemoveMalware, 0u);
    EXPECT_FALSE(centre->GetElement(L"hide_malware_detected").checked()) << "the page shows the option as it is";
    EXPECT_EQ(app.uiSettings.ShowMalwareRemoved, 0u) << "the per-user option keeps the page's value";
    closeCentre(centre);
}

TEST_F(OptionsPageTest, RemovingAutomaticallyAndAskingToSaveFirstCannotBothBeChosen) {
    CControlCenterDlg* centre = openOptions();
    ASSERT_NE(centre, nullptr);
    centre->GetElement(L"hide_malware_detected").setChecked(true);
    centre->GetElement(L"show_save_your_documents").setChecked(true);
    centre->GetElement(L"show_malware_removed").setChecked(false);
    const std::vector<std::string> texts = save(*centre, {"cancel"});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], narrow(tray::loadMessageText(0x7007A)));
    EXPECT_EQ(app.uiSettings.AutoRemoveMalware, 0u);
    EXPECT_EQ(app.uiSettings.ShowSaveYourDocuments, 0u);
    EXPECT_EQ(app.uiSettings.ShowMalwareRemoved, 1u) << "cancel restores every option";
    EXPECT_TRUE(centre->GetElement(L"show_malware_removed").checked());
    closeCentre(centre);
}

TEST_F(ControlCenterDialogTest, TheCheckForUpdatesWaitsForTheAgentARemovalAndAnUpdateUnderWay) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    struct Case {
        int agent;
        std::uint32_t removal;
        std::uint32_t update;
        std::uint32_t text;
    };
    const Case cases[] = {
        {tray::AGENT_STOPPED, 0, 0, 0x70093},
        {tray::AGENT_RUNNING, 1, 0, 0x70080},
        {tray::AGENT_RUNNING, 0, 1, 0x70081},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        centre->agentState = c.agent;
        app.removalInProgress = c.removal;
        app.updateInProgress = c.update;
        BoxSequence person(machineRoot(), {"ok"});
        centre->OnCheckForUpdatesClick(nullptr);
        EXPECT_EQ(person.texts(), (std::vector<std::string>{narrow(tray::loadMessageText(c.text))}));
        EXPECT_EQ(app.updateInProgress, c.update) << "nothing was started";
    }
    closeCentre(centre);
}

// With nothing in its way the check opens its dialog over the centre and asks the agent; a command
// the agent cannot be sent (the box comes only after the dialog opened) closes it again and says so,
// and no update stays under way.
TEST_F(ControlCenterDialogTest, TheCheckForUpdatesOpensItsDialogAndClosesItWhenTheAgentCannotBeAsked) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->agentState = tray::AGENT_RUNNING;
    app.removalInProgress = 0;
    app.updateInProgress = 0;
    // The update is marked under way only once the dialog opened; the box finds it so.
    std::atomic<std::uint32_t> updateWhileTold{0};
    {
        BoxSequence person(machineRoot(), {"ok"}, [&] { updateWhileTold = app.updateInProgress.load(); });
        centre->OnCheckForUpdatesClick(nullptr);
        EXPECT_EQ(person.texts(), (std::vector<std::string>{narrow(tray::loadMessageText(0x70082))}));
    }
    EXPECT_EQ(updateWhileTold, 1u) << "the dialog opened before the failure was told";
    runQueued();
    EXPECT_EQ(app.updateCheckDialog, nullptr);
    EXPECT_EQ(app.updateInProgress, 0u);
    closeCentre(centre);
}

}  // namespace

namespace {

class AddAllowedTest : public ControlCenterDialogTest {
protected:
    void SetUp() override {
        ControlCenterDialogTest::SetUp();
        writeMachineFile("drive_c/Tools/setup.exe", "MZ setup");
        writeMachineFile("drive_c/Tools/Folder/inner.exe", "MZ inner");
        showOneAllowedItem();
    }

    // The allowed items shown before the addition: one.
    void showOneAllowedItem() {
        app.lists.allowedList.RemoveAll();
        auto shown = std::make_unique<tray::TrusteeItem>();
        shown->id = L"t1";
        app.lists.allowedList.Add(std::move(shown));
    }

    // The agent stand-in runs and the tray holds a client id with primary access.
    void registerWithAgent() { agent.registerWith(app.commandChannel); }
    // The next command the agent got: its class name, then its fields in wire order.
    Json nextCommand() { return agent.nextCommand(); }
    CControlCenterDlg* openOnAllowedItems() {
        CControlCenterDlg* centre = openCentre();
        if (centre == nullptr) return nullptr;
        centre->agentState = tray::AGENT_RUNNING;
        return centre;
    }

    traytest::AgentForDialogs agent;
};

TEST_F(AddAllowedTest, TheChosenProgramGoesToTheAgentWithItsMd5AndTheListIsAskedForAgain) {
    registerWithAgent();
    app.uiSettings.AutoSubmissions = 1;
    CControlCenterDlg* centre = openOnAllowedItems();
    ASSERT_NE(centre, nullptr);
    std::vector<std::string> boxes;
    {
        // A folder is not a program: the box says so and the dialog opens again.
        ChooserPerson person(machineRoot(), "C:\\Tools", {"Folder", "setup.exe"}, false);
        centre->OnAddAllowedClick(nullptr);
        boxes = person.boxes();
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{narrow(tray::formatMessageText(0x70148, {L"C:\\Tools\\Folder"}))}));
    // In wire order: the action, the first flag, the machine's submission choice, 0, the path, its
    // MD5 ("MZ setup", lower case), "hashed", no id, the third flag.
    EXPECT_EQ(nextCommand(), (Json{"UIProcessTrusteeXCmdMsgStruct",
                                   {10, 1, 1, 0, "C:\\Tools\\setup.exe", "7b55f9da221c8707025c790c57548fb8", 1, "", 0, 0}}));
    EXPECT_EQ(nextCommand(), (Json{"UIRequestInfoXCmdMsgStruct", {1, 0}}));
    EXPECT_EQ(app.lists.allowedList.GetCount(), 0) << "emptied until the agent's list arrives";
    closeCentre(centre);
}

TEST_F(AddAllowedTest, ACancelledDialogSendsNothingAndKeepsTheList) {
    registerWithAgent();
    CControlCenterDlg* centre = openOnAllowedItems();
    ASSERT_NE(centre, nullptr);
    {
        ChooserPerson person(machineRoot(), "C:\\Tools", {""}, false);
        centre->OnAddAllowedClick(nullptr);
        EXPECT_TRUE(person.boxes().empty());
    }
    EXPECT_EQ(app.lists.allowedList.GetCount(), 1);
    ASSERT_TRUE(app.SendRequestInfoCmd(tray::RequestKind::Processes));
    EXPECT_EQ(nextCommand(), (Json{"UIRequestInfoXCmdMsgStruct", {2, 0}})) << "the marker is the first command the agent got";
    closeCentre(centre);
}

// The failed send is told; whether the person answers the box or the window is asked to close while
// it shows, the list is emptied and asked for again afterwards.
TEST_F(AddAllowedTest, ASendThatFailsIsToldAndTheListIsStillAskedForAgain) {
    struct Case {
        const char* what;
        bool closeWhileBoxShows;
    };
    const Case cases[] = {
        {"the box answered", false},
        {"the window asked to close while the box shows", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showOneAllowedItem();
        const std::size_t linesBefore = log.lines().size();
        // Not registered with the agent: neither the command nor the request can be sent.
        CControlCenterDlg* centre = openOnAllowedItems();
        ASSERT_NE(centre, nullptr);
        // The frame asks the window to close, as the program's end or the agent's stop would.
        std::atomic<bool> closeAsked{false};
        frame.onControlCenter = [&] {
            centre->RequestClose();
            closeAsked = true;
        };
        {
            ChooserPerson person(machineRoot(), "C:\\Tools", {"setup.exe"}, true, [&] {
                if (!c.closeWhileBoxShows) return;
                EXPECT_TRUE(os::PostMessageW(frame.GetSafeHwnd(), tray::WM_OPEN_CONTROL_CENTER, 0, 0));
                EXPECT_TRUE(testsupport::waitUntil([&] { return closeAsked.load(); }));
            });
            centre->OnAddAllowedClick(nullptr);
            EXPECT_EQ(person.boxes(), (std::vector<std::string>{narrow(tray::loadMessageText(0x7007F))}));
        }
        frame.onControlCenter = nullptr;
        EXPECT_EQ(app.lists.allowedList.GetCount(), 0);
        const std::vector<std::string> lines = log.lines();
        EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                            "CControlCenterDlg failed to send RequestInfoCmd TRUST_LIST to the agent."),
                  lines.end())
            << "the list was asked for again";
        if (c.closeWhileBoxShows) {
            runQueued();
            EXPECT_EQ(app.controlCenter, nullptr) << "the close was carried out after the box";
        } else {
            closeCentre(centre);
        }
    }
}

}  // namespace
// The control centre registered with the agent stand-in, which reports every command it gets: what
// its commands send, refuse and ask, and what stays on the page.
class CentreCommandsTest : public ControlCenterDialogTest {
protected:
    static constexpr std::uint64_t MARKER = 987654321;
    static constexpr const char* PROCESS_COMMAND = "UIProcessProcessXCmdMsgStruct";
    static constexpr const char* RID_COMMAND = "UIProcessRidXCmdMsgStruct";
    static constexpr const char* TRUSTEE_COMMAND = "UIProcessTrusteeXCmdMsgStruct";

    void SetUp() override {
        ControlCenterDialogTest::SetUp();
        ASSERT_TRUE(app.commandChannel.initialize());
        app.commandChannel.setClientId(1);
        app.commandChannel.setAccessLevel(2);
        app.userName = L"Eve";
        beAdministrator(true);
    }
    void TearDown() override {
        app.SetConfigVersion(L"");
        ControlCenterDialogTest::TearDown();
    }

    void beAdministrator(bool administrator) {
        app.agentServiceControl.canControl = administrator;
        app.agentServiceControl.isAdministrator = administrator;
    }

    // The commands about items the agent got since the last look, as class and fields, up to a
    // marker sent now; the lists' requests of the tabs are left out.
    std::vector<std::pair<std::string, Json>> sentCommands() {
        std::vector<std::pair<std::string, Json>> got;
        EXPECT_TRUE(app.SendProcessDetectedNodeCmd(MARKER, 0, 0));
        for (;;) {
            const auto command = agent.nextEvent("command");
            if (!command) {
                got.emplace_back("no marker", nullptr);
                return got;
            }
            const std::string name = (*command)["name"].is_string() ? (*command)["name"].get<std::string>() : "";
            const Json fields = (*command)["fields"];
            if (name == "UIProcessDetectedNodeXCmdMsgStruct" && fields.size() > 1 && fields[1] == MARKER) return got;
            if (name != "UIRequestInfoXCmdMsgStruct") got.emplace_back(name, fields);
        }
    }

    // The centre on `tab` showing what `fill` put into the lists, the rows with the ids in `ticked`
    // ticked as the person left them.
    CControlCenterDlg* openOn(const wchar_t* tab, const std::function<void()>& fill, const std::vector<std::wstring>& ticked) {
        CControlCenterDlg* centre = openCentre();
        if (centre == nullptr) return nullptr;
        centre->agentState = tray::AGENT_RUNNING;
        click(*centre, L"TabOptions");
        click(*centre, tab);
        fill();
        centre->BuildPageTable(true);
        for (const std::wstring& id : ticked) {
            os::IHTMLElement box = centre->GetElement(id.c_str());
            if (!box) {
                ADD_FAILURE() << "no row " << narrow(id);
                closeCentre(centre);
                return nullptr;
            }
            box.setChecked(true);
        }
        return centre;
    }

    static std::unique_ptr<tray::ProcessItem> process(std::uint32_t id, const std::wstring& name) {
        auto item = std::make_unique<tray::ProcessItem>();
        item->processId = id;
        item->processTime = 1000 + id;
        item->name = name;
        item->path = L"c:\\tools\\" + name;
        item->stoppable = true;
        return item;
    }
    void showProcesses(std::vector<std::unique_ptr<tray::ProcessItem>>& items) {
        tray::CProcessArray& list = app.lists.processList;
        for (auto& item : items) list.Add(std::move(item));
        list.EndOfList(nullptr);
    }
    static std::string text(std::uint32_t id) { return narrow(tray::loadMessageText(id)); }
    static std::string text(std::uint32_t id, const std::wstring& parameter) {
        return narrow(tray::formatMessageText(id, {parameter}));
    }

    testsupport::AgentProcess agent{AGENT_PROGRAM};
};

// Allow asks once for all ticked processes, then each one: a protected or an already allowed process
// is refused by name, a flagged one is asked about and No keeps its tick; the others go to the agent
// with action 6 and lose their tick. Nothing goes while the configuration version is "0".
TEST_F(CentreCommandsTest, AllowSendsActionSixOrSaysWhyNot) {
    struct Case {
        const char* what;
        const wchar_t* configVersion;
        bool isProtected;
        bool allowed;
        bool flagged;
        std::vector<std::string> answers;
        std::vector<std::string> boxes;
        bool sent;
        std::uint32_t tickAfter;  // the list's tick afterwards
    };
    const Case cases[] = {
        {"plain", L"", false, false, false, {"yes"}, {text(0x70067)}, true, 0},
        {"protected", L"", true, false, false, {"yes", "ok"}, {text(0x70067), text(0x7011B, L"tool.exe")}, false, 1},
        {"already allowed", L"", false, true, false, {"yes", "ok"}, {text(0x70067), text(0x70069, L"tool.exe")}, false, 1},
        {"flagged, No", L"", false, false, true, {"yes", "no"}, {text(0x70067), text(0x70068, L"tool.exe")}, false, 1},
        {"flagged, Yes", L"", false, false, true, {"yes", "yes"}, {text(0x70067), text(0x70068, L"tool.exe")}, true, 0},
        // Refused before the page's ticks are read.
        {"configuration version 0", L"0", false, false, false, {"ok"}, {text(0x70163)}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.SetConfigVersion(c.configVersion);
        CControlCenterDlg* centre = openOn(L"TabMonitored", [&] {
            std::vector<std::unique_ptr<tray::ProcessItem>> items;
            items.push_back(process(41, L"tool.exe"));
            items.back()->isProtected = c.isProtected;
            items.back()->allowed = c.allowed;
            items.back()->flagged = c.flagged;
            showProcesses(items);
        }, {L"41"});
        ASSERT_NE(centre, nullptr);
        {
            BoxSequence person(machineRoot(), c.answers);
            centre->OnAllowClick(nullptr);
            EXPECT_EQ(person.texts(), c.boxes);
        }
        const std::vector<std::pair<std::string, Json>> sent = sentCommands();
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << Json(sent).dump();
            EXPECT_EQ(sent[0].first, PROCESS_COMMAND);
            // The action, the process and its start time, and its path in capitals.
            const Json& fields = sent[0].second;
            EXPECT_EQ(Json::array({fields[0], fields[1], fields[2], fields[4]}), Json::array({6, 41, 1041, "C:\\TOOLS\\TOOL.EXE"}))
                << fields.dump();
        } else {
            EXPECT_TRUE(sent.empty()) << Json(sent).dump();
        }
        tray::CProcessArray& list = app.lists.processList;
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetAt(0)->checked, c.tickAfter);
        EXPECT_EQ(list.GetAt(0)->allowed, c.sent || c.allowed);
        closeCentre(centre);
        list.RemoveAll();
    }
}

// A person who is not an administrator may not act on another user's item: after the confirmation
// the command is refused in a box, nothing goes to the agent and the item stays.
TEST_F(CentreCommandsTest, AnotherUsersItemIsRefusedToOneWhoIsNoAdministrator) {
    using Handler = os::HRESULT (CControlCenterDlg::*)(os::IHTMLElement*);
    struct Case {
        const char* what;
        const wchar_t* tab;
        Handler command;
        std::uint32_t confirmation;
        std::uint32_t refusal;
    };
    const Case cases[] = {
        {"destroy", L"TabQuarantined", &CControlCenterDlg::OnDestroyClick, 0x70055, 0x70056},
        {"restore", L"TabQuarantined", &CControlCenterDlg::OnRestoreClick, 0x70058, 0x70059},
        {"delete allowed", L"TabAllowed", &CControlCenterDlg::OnDeleteAllowedClick, 0x7005A, 0x7005B},
        {"delete all allowed", L"TabAllowed", &CControlCenterDlg::OnDeleteAllAllowedClick, 0x7005D, 0x7005B},
    };
    beAdministrator(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CControlCenterDlg* centre = openOn(c.tab, [&] {
            auto quarantined = std::make_unique<tray::QuarantineItem>(L"q1");
            quarantined->user = L"Ann";
            app.lists.quarantineList.Add(std::move(quarantined));
            auto allowed = std::make_unique<tray::TrusteeItem>();
            allowed->id = L"t1";
            allowed->name = L"tool.exe";
            allowed->user = L"Ann";
            app.lists.allowedList.Add(std::move(allowed));
            app.lists.allowedList.EndOfList(nullptr);
        }, {std::wstring(c.tab) == L"TabAllowed" ? L"t1" : L"q1"});
        ASSERT_NE(centre, nullptr);
        {
            BoxSequence person(machineRoot(), {"yes", "ok"});
            (centre->*c.command)(nullptr);
            EXPECT_EQ(person.texts(), (std::vector<std::string>{text(c.confirmation), text(c.refusal, app.GetAppTitle())}));
        }
        EXPECT_EQ(sentCommands(), (std::vector<std::pair<std::string, Json>>{}));
        EXPECT_EQ(app.lists.quarantineList.GetCount(), 1);
        EXPECT_EQ(app.lists.allowedList.GetCount(), 1);
        closeCentre(centre);
        app.lists.quarantineList.RemoveAll();
        app.lists.allowedList.RemoveAll();
    }
}

// A restore sends the ticked items one after the other and stops at the first send that fails:
// the items after it are not tried, the failure is told once, and every item stays listed.
TEST_F(CentreCommandsTest, ARestoreStopsAtTheFirstFailedSend) {
    CControlCenterDlg* centre = openOn(L"TabQuarantined", [&] {
        for (const wchar_t* id : {L"q1", L"q2"}) {
            auto item = std::make_unique<tray::QuarantineItem>(id);
            item->user = app.userName;
            app.lists.quarantineList.Add(std::move(item));
        }
    }, {L"q1", L"q2"});
    ASSERT_NE(centre, nullptr);
    app.commandChannel.setClientId(0);  // unregistered: every send fails, with a line in the log
    {
        BoxSequence person(machineRoot(), {"yes", "ok"});
        centre->OnRestoreClick(nullptr);
        EXPECT_EQ(person.texts(), (std::vector<std::string>{text(0x70058), text(0x7000E)}));
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Attempt to send process RID command while unregistered - dropped!"), 1)
        << "the second item was not tried";
    ASSERT_EQ(app.lists.quarantineList.GetCount(), 2) << "every item stays listed";
    for (int i = 0; i < app.lists.quarantineList.GetCount(); ++i)
        EXPECT_EQ(app.lists.quarantineList.GetAt(i)->status, tray::QuarantineItem::LISTED);
    app.commandChannel.setClientId(1);
    closeCentre(centre);
}

// Stop sends action 5 for a process that can be stopped and takes its row away; one that cannot is
// named in its own box and stays.
TEST_F(CentreCommandsTest, StopSendsActionFiveAndNamesAProcessThatCannotBeStopped) {
    CControlCenterDlg* centre = openOn(L"TabMonitored", [&] {
        std::vector<std::unique_ptr<tray::ProcessItem>> items;
        items.push_back(process(41, L"tool.exe"));
        items.push_back(process(42, L"system.exe"));
        items.back()->stoppable = false;
        showProcesses(items);
    }, {L"41", L"42"});
    ASSERT_NE(centre, nullptr);
    {
        BoxSequence person(machineRoot(), {"yes", "ok"});
        centre->OnStopClick(nullptr);
        EXPECT_EQ(person.texts(), (std::vector<std::string>{text(0x70063), text(0x70064, L"system.exe")}));
    }
    const std::vector<std::pair<std::string, Json>> sent = sentCommands();
    ASSERT_EQ(sent.size(), 1u) << Json(sent).dump();
    EXPECT_EQ(sent[0].first, PROCESS_COMMAND);
    EXPECT_EQ(Json::array({sent[0].second[0], sent[0].second[1]}), Json::array({5, 41})) << sent[0].second.dump();
    tray::CProcessArray& list = app.lists.processList;
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->processId, 42u);
    closeCentre(centre);
}

// Submitting allowed items sends each ticked one that waits for nothing, then thanks once.
TEST_F(CentreCommandsTest, SubmittingAllowedItemsSendsEachTickedOneAndThanksOnce) {
    CControlCenterDlg* centre = openOn(L"TabAllowed", [&] {
        for (const wchar_t* id : {L"t1", L"t2", L"t3"}) {
            auto item = std::make_unique<tray::TrusteeItem>();
            item->id = id;
            item->name = std::wstring(id) + L".exe";
            item->receivedPath = L"c:\\tools\\" + item->name;
            item->user = app.userName;
            app.lists.allowedList.Add(std::move(item));
        }
        app.lists.allowedList.EndOfList(nullptr);
    }, {L"t1", L"t3"});
    ASSERT_NE(centre, nullptr);
    {
        BoxSequence person(machineRoot(), {"ok"});
        centre->OnSubmitAllowedClick(nullptr);
        const std::vector<std::string> shown = person.texts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], narrow(tray::formatMessageText(0x70057, {centre->SharedString(tray::STRING_RESEARCH_NAME)})));
    }
    const std::vector<std::pair<std::string, Json>> sent = sentCommands();
    ASSERT_EQ(sent.size(), 2u) << Json(sent).dump();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first, TRUSTEE_COMMAND);
        EXPECT_NE(sent[i].second.dump().find(i == 0 ? "t1" : "t3"), std::string::npos) << sent[i].second.dump();
    }
    closeCentre(centre);
}

// The guards of the commands that change what the agent watches: Quarantine waits for a removal
// under way and for an open save-your-work prompt, and says when its send failed; Quarantine, Stop
// and Allow are an administrator's; Quarantine and Add are refused while the configuration version
// is "0". Each says why in its own box, and nothing reaches the agent or changes in the list.
TEST_F(CentreCommandsTest, TheGuardsOfTheProcessCommandsAndOfAddSayWhyAndNothingReachesTheAgent) {
    using Handler = os::HRESULT (CControlCenterDlg::*)(os::IHTMLElement*);
    const auto box = [](const char* icon, const std::string& text) { return std::string(icon) + ": " + text; };
    harbinaltest::TestDialog* prompt = nullptr;  // the save-your-work prompt of the case that needs one
    struct Case {
        const char* what;
        const wchar_t* tab;
        Handler command;
        std::function<void()> arrange;
        std::vector<std::string> boxes;  // icon and text of each, answered with its first button
        bool sendTried;                  // the command was tried, and refused for want of a registration
    };
    const Case cases[] = {
        {"quarantine while a removal is under way", L"TabMonitored", &CControlCenterDlg::OnQuarantineClick,
         [&] { app.removalInProgress = 1; }, {box("error", text(0x7006A))}, false},
        {"quarantine while the save-your-work prompt is open", L"TabMonitored", &CControlCenterDlg::OnQuarantineClick,
         [&] {
             prompt = openDialog();
             app.detectionDialog = prompt;
         },
         {box("warning", text(0x7006C))}, false},
        {"quarantine by an ordinary user", L"TabMonitored", &CControlCenterDlg::OnQuarantineClick,
         [&] { beAdministrator(false); }, {box("warning", text(0x7006D))}, false},
        {"quarantine whose send fails", L"TabMonitored", &CControlCenterDlg::OnQuarantineClick,
         [&] { app.commandChannel.setClientId(0); },
         {box("warning", text(0x7006E)), box("error", text(0x7006F)),
          box("warning", text(0x70070) + text(0x70071, L"tool.exe"))},
         true},
        {"quarantine with configuration version 0", L"TabMonitored", &CControlCenterDlg::OnQuarantineClick,
         [&] { app.SetConfigVersion(L"0"); }, {box("warning", text(0x70163))}, false},
        {"add with configuration version 0: no file dialog", L"TabAllowed", &CControlCenterDlg::OnAddAllowedClick,
         [&] { app.SetConfigVersion(L"0"); }, {box("warning", text(0x70163))}, false},
        {"stop by an ordinary user", L"TabMonitored", &CControlCenterDlg::OnStopClick, [&] { beAdministrator(false); },
         {box("warning", text(0x70062))}, false},
        {"allow by an ordinary user", L"TabMonitored", &CControlCenterDlg::OnAllowClick, [&] { beAdministrator(false); },
         {box("warning", text(0x70066))}, false},
    };
    app.uiSettings.ShowSaveYourDocuments = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t linesBefore = log.lines().size();
        CControlCenterDlg* centre = openOn(c.tab, [&] {
            std::vector<std::unique_ptr<tray::ProcessItem>> items;
            items.push_back(process(41, L"tool.exe"));
            showProcesses(items);
        }, std::wstring(c.tab) == L"TabMonitored" ? std::vector<std::wstring>{L"41"} : std::vector<std::wstring>{});
        ASSERT_NE(centre, nullptr);
        c.arrange();
        std::vector<std::string> shown;
        {
            // A file dialog that opens is cancelled and fails the test.
            ChooserPerson person(machineRoot(), "C:\\", {}, true);
            (centre->*c.command)(nullptr);
            for (const Json& answered : person.shown())
                shown.push_back(box(answered["icon"].get<std::string>().c_str(), answered["text"].get<std::string>()));
        }
        EXPECT_EQ(shown, c.boxes);
        const std::vector<std::string> lines = log.lines();
        const bool tried = std::find(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                                     "Attempt to send process PID command while unregistered - dropped!") != lines.end();
        EXPECT_EQ(tried, c.sendTried);
        // The state each case arranged, as the others expect it.
        app.removalInProgress = 0;
        app.detectionDialog = nullptr;
        if (prompt != nullptr) {
            prompt->RequestClose();
            runQueued();
            prompt = nullptr;
        }
        beAdministrator(true);
        app.commandChannel.setClientId(1);
        app.SetConfigVersion(L"1");  // an empty version would leave "0" in place
        EXPECT_EQ(sentCommands(), (std::vector<std::pair<std::string, Json>>{}));
        tray::CProcessArray& list = app.lists.processList;
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetAt(0)->pendingAction, 0u) << "no quarantine is waited for";
        EXPECT_FALSE(list.GetAt(0)->allowed);
        closeCentre(centre);
        list.RemoveAll();
    }
}
