// The hidden frame with the control centre open, on a real frame and desktop with the machine's clock
// driven by the test: a start the agent never finishes, the session's log-on, the restart the person
// agrees to after a change the agent takes up only when it starts, the agent's stop from the status
// page and from the icon's menu, and the deletion of the activity through the watcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/frame-alerts/FrameOnDesktopFixture.h"
#include "tray/program/InstalledTray.h"
#include "tray/program/RunningWatcher.h"
#include "app/TrayApp.h"
#include "control-center/CControlCenterDlg.h"
#include "dialogs/CUpdateCheckDlg.h"
#include "dialogs/CUpdateProgressDlg.h"
#include "foundation/TrayTexts.h"
#include "frame/FrameMessages.h"
#include "models/ActivityItem.h"
#include "models/ProcessItem.h"
#include "models/TrusteeItem.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/TestClock.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "platform/AgentParameters.h"
#include "support/ServiceTesting.h"
#include "support/ShutdownDigestSetting.h"
#include "support/WaitUntil.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;
using tray::CControlCenterDlg;
using tray::CHarbinalDlg;

constexpr std::uint32_t MSG_STOPPING = 0x70091;
constexpr std::uint32_t MSG_STOPPED = 0x70090;
constexpr std::uint32_t MSG_STARTING = 0x70092;
// The file the agent's start waits for (its script's hold-start).
constexpr const char* AGENT_MAY_START = "agent-may-start";
constexpr const char* SHUTDOWN_PASSWORD = "restart-test";
constexpr const char* SHUTDOWN_COMMAND = "ShutdownXCmdMsgStruct";
// The command that marks the end of what a step sent the agent: a request for the characteristics,
// which nothing else in these tests asks for.
constexpr const char* MARKER_COMMAND = "UIRequestInfoXCmdMsgStruct";
constexpr int MARKER_KIND = 4;
const std::string DATA_FOLDER = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN";

std::string utf8(const std::wstring& text) { return vq::wideToUtf8(text); }

// What a message posted to the test's own window runs on the test's thread, as one of the tray's
// handlers would run in the loop of a box that is open.
std::function<void()> onPostedToTest;

os::LRESULT testWindowProcedure(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
    if (message == os::WM_APP && onPostedToTest) {
        onPostedToTest();
        return 0;
    }
    return os::DefWindowProcW(window, message, wParam, lParam);
}

class FrameControlCenterTest : public traytest::FrameOnDesktopFixture {
protected:
    FrameControlCenterTest()
        : FrameOnDesktopFixture({{{"op", "hold-start"}, {"until", AGENT_MAY_START}},
                                 {{"op", "set-shutdown-password"}, {"password", SHUTDOWN_PASSWORD}}}) {}

    void TearDown() override {
        if (app.controlCenter != nullptr) app.controlCenter->RequestClose();
        FrameOnDesktopFixture::TearDown();
    }

    CControlCenterDlg* openCentre() {
        alerts->OpenControlCenter();
        pumpMessages();
        return app.controlCenter;
    }
    // The status page's line about the protection.
    static std::wstring protection(CControlCenterDlg& centre) { return centre.GetElement(L"protection_status_top").innerText(); }

    // Starts the agent's service without waiting for it to run: its script holds it starting.
    ::testing::AssertionResult startAgentService() {
        os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT));
        os::UniqueServiceHandle service(os::OpenServiceW(manager.get(), L"KWZTPNAgent", os::SERVICE_START));
        if (!service || !os::StartServiceW(service.get(), 0, nullptr))
            return ::testing::AssertionFailure() << "the agent's service did not start: error " << os::GetLastError();
        return testsupport::waitForServiceStateByName(L"KWZTPNAgent", os::SERVICE_START_PENDING);
    }
    // Lets the held start go on, and waits until the agent runs.
    ::testing::AssertionResult letAgentRun() {
        std::ofstream(machine().hostPath(AGENT_MAY_START)).put('\n');
        return agent.waitForState(os::SERVICE_RUNNING);
    }
    // Whether the agent received a command of class `name`, waiting for it; what it received is
    // left in `received`.
    bool agentReceived(const std::string& name, std::vector<std::string>& received) {
        return testsupport::waitUntil([&] {
            received.clear();
            for (const Json& command : agent.waitForReports("command", 0))
                received.push_back(command["name"].is_string() ? command["name"].get<std::string>() : "?");
            return std::find(received.begin(), received.end(), name) != received.end();
        });
    }
    // The names of the commands the agent received after the first `seen`: when the step is to stop
    // the agent, all it received before it ended; otherwise those up to a marker sent now. `seen`
    // moves past them.
    std::vector<std::string> commandsOfStep(std::size_t& seen, bool agentStops) {
        std::vector<std::string> names;
        const auto nameOf = [](const Json& command) {
            return command["name"].is_string() ? command["name"].get<std::string>() : std::string("?");
        };
        if (agentStops) {
            EXPECT_TRUE(agent.waitForState(os::SERVICE_STOPPED)) << "the agent took no shutdown";
            const std::vector<Json> commands = agent.waitForReports("command", 0);
            for (; seen < commands.size(); ++seen) names.push_back(nameOf(commands[seen]));
            return names;
        }
        EXPECT_TRUE(app.SendRequestInfoCmd(tray::RequestKind::Characteristics));
        const bool marked = testsupport::waitUntil([&] {
            const std::vector<Json> commands = agent.waitForReports("command", 0);
            names.clear();
            for (std::size_t i = seen; i < commands.size(); ++i) {
                if (nameOf(commands[i]) == MARKER_COMMAND && commands[i]["fields"][0] == MARKER_KIND) {
                    seen = i + 1;
                    return true;
                }
                names.push_back(nameOf(commands[i]));
            }
            return false;
        });
        EXPECT_TRUE(marked) << "no marker after " << joined(names);
        return names;
    }
    // The agent's service running, started again after a stop that a step made.
    bool agentRunning() {
        if (agent.state() == os::SERVICE_RUNNING) return true;
        std::ofstream(machine().hostPath(AGENT_MAY_START)).put('\n');
        return agent.start();
    }
    // Registered with the agent, with primary access.
    void registerWithAgent() {
        ASSERT_TRUE(app.commandChannel.initialize());
        app.commandChannel.setClientId(1);
        app.commandChannel.setAccessLevel(2);
    }
    // What the agent told the tray and the tray keeps until the agent stops: its counters, one
    // allowed item and one process.
    void keepWhatTheAgentTold() {
        app.attackCount = 3;
        app.processCount = 4;
        app.behaviourCount = 5;
        auto allowed = std::make_unique<tray::TrusteeItem>();
        allowed->id = L"t1";
        app.lists.allowedList.Add(std::move(allowed));
        auto process = std::make_unique<tray::ProcessItem>();
        process->processId = 41;
        app.lists.processList.Add(std::move(process));
    }
    static std::string text(std::uint32_t id) { return utf8(tray::loadMessageText(id)); }
    static std::string joined(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += name + " ";
        return text;
    }
};

TEST_F(FrameControlCenterTest, AStartTheAgentNeverFinishesIsShownStoppedAfterNinetyChecks) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->page, tray::PAGE_STATUS_VIEW);
    // The person pressed Start; the agent's service stays stopped.
    centre->agentState = tray::AGENT_STARTING;
    centre->UpdateAgentStatus(true);
    ASSERT_EQ(protection(*centre), tray::loadMessageText(MSG_STARTING));

    tick(90);
    EXPECT_EQ(protection(*centre), tray::loadMessageText(MSG_STARTING)) << "ninety checks are still within the time";
    EXPECT_FALSE(centre->GetElement(L"StartAgent")) << "the start button stays greyed";
    tick(1);
    EXPECT_EQ(protection(*centre), tray::loadMessageText(MSG_STOPPED));
    EXPECT_TRUE(centre->GetElement(L"StartAgent")) << "the person may start it again";
}

TEST_F(FrameControlCenterTest, ALogOnWithTheSameLanguageBuildsTheShownPageAgain) {
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->agentState = tray::AGENT_RUNNING;
    app.lists.quarantineList.Add(std::make_unique<tray::QuarantineItem>(L"q:1"));
    centre->OnTabQuarantinedClick(nullptr);
    pumpMessages();
    ASSERT_TRUE(centre->GetElement(L"q:1")) << utf8(app.lists.quarantineList.tableHtml);
    // An item that came while the session was away, with no refresh of its own.
    app.lists.quarantineList.Add(std::make_unique<tray::QuarantineItem>(L"q:2"));
    ASSERT_FALSE(centre->GetElement(L"q:2"));

    app.uiSettings.load();  // the language the log-on finds again
    ASSERT_EQ(os::deliverSessionEvent(os::WTS_SESSION_LOGON, 1), 1);
    pumpMessages();
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(std::count(lines.begin(), lines.end(), "Session log in."), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Locale has changed - reloading."), 0);
    EXPECT_TRUE(centre->GetElement(L"q:2")) << "the page was built again";
}

TEST_F(FrameControlCenterTest, ARestartAgreedToWhileTheAgentStartsWaitsUntilItRuns) {
    registerWithAgent();
    ASSERT_TRUE(startAgentService());
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    {
        traytest::DesktopBoxAnswerer person(log.machine().root(), "yes");
        EXPECT_TRUE(app.PromptRestartAgent(L"Restart the agent now?"));
        const Json box = person.box();
        EXPECT_EQ(box["text"], "Restart the agent now?");
        EXPECT_EQ(box["icon"], "information");
    }
    tick(3, 5000);
    EXPECT_FALSE(app.restartRequested) << "an agent still starting takes no shutdown";
    EXPECT_NE(protection(*centre), tray::loadMessageText(MSG_STOPPING));

    ASSERT_TRUE(letAgentRun());
    tick(1, 5000);
    std::vector<std::string> received;
    EXPECT_TRUE(agentReceived("ShutdownXCmdMsgStruct", received))
        << "the agent that runs is stopped for the restart; it received " << joined(received);
    EXPECT_TRUE(app.restartRequested) << "the frame starts it again once it has stopped";
    EXPECT_EQ(protection(*centre), tray::loadMessageText(MSG_STOPPING));
}

TEST_F(FrameControlCenterTest, ARestartIsNotArmedForAStoppedAgentOrANoAndNeedsNoQuestionWithoutTheControlCenter) {
    // The agent's service is stopped: nothing to restart, nobody asked.
    EXPECT_FALSE(app.PromptRestartAgent(L"Restart the agent now?"));

    ASSERT_TRUE(startAgentService());
    ASSERT_TRUE(letAgentRun());
    registerWithAgent();
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    {
        traytest::DesktopBoxAnswerer person(log.machine().root(), "no");
        EXPECT_FALSE(app.PromptRestartAgent(L"Restart the agent now?"));
        EXPECT_FALSE(person.box().is_null()) << "the person was asked";
    }
    centre->RequestClose();
    pumpMessages();
    ASSERT_EQ(app.controlCenter, nullptr);
    tick(2, 5000);
    EXPECT_FALSE(app.restartRequested) << "a no arms nothing";

    EXPECT_TRUE(app.PromptRestartAgent(L"Restart the agent now?")) << "with no control centre nobody is asked";
    tick(1, 4999);
    EXPECT_FALSE(app.restartRequested) << "the person has five seconds";
    tick(1, 1);
    std::vector<std::string> received;
    EXPECT_TRUE(agentReceived("ShutdownXCmdMsgStruct", received)) << "it received " << joined(received);
    EXPECT_TRUE(app.restartRequested);
}

// The restart's question cannot be shown while another box of the control centre is open: that
// counts as a yes, and the restart comes five seconds later without a second box.
TEST_F(FrameControlCenterTest, ARestartAskedForWhileTheControlCentreShowsABoxCountsAsAgreed) {
    registerWithAgent();
    ASSERT_TRUE(agentRunning());
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    os::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = testWindowProcedure;
    windowClass.lpszClassName = L"RestartPromptTest";
    os::RegisterClassW(&windowClass);
    const os::HWND testWindow =
        os::CreateWindowExW(0, L"RestartPromptTest", L"", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(testWindow, nullptr);
    std::atomic<int> agreed{-1};
    onPostedToTest = [&] { agreed = app.PromptRestartAgent(L"Restart the agent now?") ? 1 : 0; };
    {
        // While the person reads the centre's box, the restart is asked for; the box is answered
        // once that call has returned.
        traytest::BoxSequence person(machine().root(), {"ok"}, [&] {
            EXPECT_TRUE(os::PostMessageW(testWindow, os::WM_APP, 0, 0));
            EXPECT_TRUE(testsupport::waitUntil([&] { return agreed != -1; }, [] {
                return std::string("the restart's question was not asked while the box showed");
            }));
        });
        centre->ShowMessageBox(L"Your settings were saved.", os::MB_OK | os::MB_ICONINFORMATION, true);
        EXPECT_EQ(person.texts(), (std::vector<std::string>{"Your settings were saved."})) << "no second box";
    }
    onPostedToTest = nullptr;
    os::DestroyWindow(testWindow);
    EXPECT_EQ(agreed, 1) << "a question that could not be shown counts as a yes";
    tick(1, 4999);
    EXPECT_FALSE(app.restartRequested) << "the restart waits five seconds";
    tick(1, 1);
    std::vector<std::string> received;
    EXPECT_TRUE(agentReceived(SHUTDOWN_COMMAND, received)) << "it received " << joined(received);
    EXPECT_TRUE(app.restartRequested);
}

// The restart the person agreed to after saving a new language, five seconds later: with the
// shutdown authorisation readable, as an administrator's tray reads it, the agent is stopped and
// nothing more is said; a tray that cannot read it (an ordinary user's may not open its key) sends
// nothing and says so in the box of a shutdown that could not be sent, and the agent keeps running.
TEST_F(FrameControlCenterTest, AnAgreedRestartStopsTheAgentOrSaysTheShutdownCouldNotBeSent) {
    struct Case {
        const char* what;
        bool authorisationReadable;
    };
    const Case cases[] = {
        {"authorisation unreadable", false},
        {"authorisation readable", true},
    };
    registerWithAgent();
    ASSERT_TRUE(agentRunning());
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    const std::wstring authorisationKey = vq::agentParametersKeyPath() + L"\\Protected";
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.authorisationReadable)
            testsupport::storeShutdownDigest(SHUTDOWN_PASSWORD);
        else
            ASSERT_EQ(os::RegDeleteKeyW(os::HKEY_LOCAL_MACHINE, authorisationKey.c_str()), os::ERROR_SUCCESS);
        {
            traytest::DesktopBoxAnswerer person(machine().root(), "yes");
            ASSERT_TRUE(app.PromptRestartAgent(L"Restart the agent now?"));
        }
        std::vector<Json> boxes;
        {
            traytest::BoxSequence person(machine().root(),
                                         c.authorisationReadable ? std::vector<std::string>{} : std::vector<std::string>{"ok"});
            os::advanceManualClock(5000);
            // The box's own loop must not meet the pump's quit message.
            dispatchWaiting();
            boxes = person.boxes();
        }
        pumpMessages();
        const std::vector<std::string> sent = commandsOfStep(seen, c.authorisationReadable);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), SHUTDOWN_COMMAND), c.authorisationReadable ? 1 : 0) << joined(sent);
        EXPECT_EQ(app.restartRequested, c.authorisationReadable);
        EXPECT_EQ(protection(*centre), tray::loadMessageText(c.authorisationReadable ? MSG_STOPPING : 0x7008F));
        if (c.authorisationReadable) {
            EXPECT_TRUE(boxes.empty()) << Json(boxes).dump();
        } else {
            ASSERT_EQ(boxes.size(), 1u) << "the person was not told that the restart cannot happen";
            EXPECT_EQ(boxes[0]["text"], "The command to stop the protection service could not be sent.");
            EXPECT_EQ(boxes[0]["caption"], utf8(CControlCenterDlg::SharedString(171)));
            EXPECT_EQ(boxes[0]["icon"], "error");
            const std::vector<std::string> lines = log.lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "CTrayApp::restartAgent - Failed to send shutdown command to the agent."), 1);
        }
    }
}

// The status page's stop: the person confirms (with its own question while an update is under way,
// whose dialogs close and whose cancel the agent is not sent), the agent gets the shutdown and the
// tray forgets what the agent told it but the attack count; a No or a shutdown that cannot be sent
// changes nothing.
TEST_F(FrameControlCenterTest, TheStatusPagesStopAsksFirstClosesAnUpdateAndForgetsWhatTheAgentToldIt) {
    struct Case {
        const char* what;
        bool registered;
        bool updating;
        std::vector<std::string> answers;
        std::vector<std::string> boxes;
        bool stopped;
    };
    const Case cases[] = {
        {"update under way, No", true, true, {"no"}, {text(0x70072)}, false},
        {"shutdown not sent", false, false, {"yes", "ok"}, {text(0x70073), text(0x70074)}, false},
        {"no update", true, false, {"yes"}, {text(0x70073)}, true},
        {"update under way, Yes", true, true, {"yes"}, {text(0x70072)}, true},
    };
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->page, tray::PAGE_STATUS_VIEW);
    registerWithAgent();
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(agentRunning());
        app.commandChannel.setClientId(c.registered ? 1 : 0);
        keepWhatTheAgentTold();
        centre->agentState = tray::AGENT_RUNNING;
        centre->UpdateAgentStatus(true);
        if (c.updating) {
            ASSERT_NE(openUpdateDialog(app.updateCheckDialog, centre), nullptr);
            ASSERT_NE(openUpdateDialog(app.updateProgressDialog, centre), nullptr);
            app.updateInProgress = 1;
            pumpMessages();
        }
        {
            traytest::BoxSequence person(machine().root(), c.answers);
            centre->OnStopAgentClick(nullptr);
            EXPECT_EQ(person.texts(), c.boxes);
        }
        pumpMessages();
        app.commandChannel.setClientId(1);
        const std::vector<std::string> sent = commandsOfStep(seen, c.stopped);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), SHUTDOWN_COMMAND), c.stopped ? 1 : 0) << joined(sent);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "UICancelUpdateXCmdMsgStruct"), 0)
            << "the update is cancelled without a command to the agent";
        EXPECT_EQ(protection(*centre), tray::loadMessageText(c.stopped ? MSG_STOPPING : 0x7008F));
        EXPECT_EQ(app.attackCount.load(), 3u);
        EXPECT_EQ(app.processCount.load(), c.stopped ? 0u : 4u);
        EXPECT_EQ(app.behaviourCount.load(), c.stopped ? 0u : 5u);
        EXPECT_EQ(app.lists.allowedList.GetCount(), c.stopped ? 0 : 1);
        EXPECT_EQ(app.lists.processList.GetCount(), c.stopped ? 0 : 1);
        if (c.updating) {
            EXPECT_EQ(app.updateCheckDialog == nullptr, c.stopped);
            EXPECT_EQ(app.updateProgressDialog == nullptr, c.stopped);
            EXPECT_EQ(app.updateInProgress.load(), c.stopped ? 0u : 1u);
        }
        for (CHarbinalDlg* dialog : std::initializer_list<CHarbinalDlg*>{app.updateCheckDialog, app.updateProgressDialog})
            if (dialog != nullptr) dialog->RequestClose();
        pumpMessages();
        app.updateInProgress = 0;
        app.lists.allowedList.RemoveAll();
        app.lists.processList.RemoveAll();
    }
}

// The icon menu's stop: the agent gets the shutdown at once, and the tray forgets the process count
// and the agent's lists; a shutdown that cannot be sent is told in a box of its own, with the
// agent's name as its caption, and changes nothing.
TEST_F(FrameControlCenterTest, TheIconMenusStopShutsTheAgentDownOrSaysItCouldNot) {
    struct Case {
        const char* what;
        bool registered;
        bool stopped;
    };
    const Case cases[] = {
        {"shutdown not sent", false, false},
        {"shutdown sent", true, true},
    };
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    registerWithAgent();
    ASSERT_TRUE(agentRunning());
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.commandChannel.setClientId(c.registered ? 1 : 0);
        keepWhatTheAgentTold();
        centre->agentState = tray::AGENT_RUNNING;
        centre->UpdateAgentStatus(true);
        std::vector<Json> boxes;
        {
            traytest::BoxSequence person(machine().root(), c.stopped ? std::vector<std::string>{} : std::vector<std::string>{"ok"});
            ASSERT_TRUE(os::PostMessageW(frame->GetSafeHwnd(), os::WM_COMMAND, tray::ID_STOP_AGENT, 0));
            // The box's own loop must not meet the pump's quit message.
            dispatchWaiting();
            boxes = person.boxes();
        }
        pumpMessages();
        if (c.stopped) {
            EXPECT_TRUE(boxes.empty()) << Json(boxes).dump();
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0]["text"], text(0x70074));
            EXPECT_EQ(boxes[0]["caption"], utf8(CControlCenterDlg::SharedString(171)));
            EXPECT_EQ(boxes[0]["icon"], "error");
        }
        app.commandChannel.setClientId(1);
        const std::vector<std::string> sent = commandsOfStep(seen, c.stopped);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), SHUTDOWN_COMMAND), c.stopped ? 1 : 0) << joined(sent);
        EXPECT_EQ(protection(*centre), tray::loadMessageText(c.stopped ? MSG_STOPPING : 0x7008F));
        EXPECT_EQ(app.processCount.load(), c.stopped ? 0u : 4u);
        EXPECT_EQ(app.behaviourCount.load(), 5u) << "the menu's stop keeps the behaviour count";
        EXPECT_EQ(app.lists.allowedList.GetCount(), c.stopped ? 0 : 1);
        EXPECT_EQ(app.lists.processList.GetCount(), c.stopped ? 0 : 1);
        app.lists.allowedList.RemoveAll();
        app.lists.processList.RemoveAll();
    }
}

// Delete all on the activity page: the watcher deletes the person's own activity log, or every
// user's for one who may act for all, and the page shows no rows; without the watcher a box says
// so and the rows stay.
TEST_F(FrameControlCenterTest, DeleteAllActivityClearsTheLogsThePersonMayClearAndEmptiesThePage) {
    traytests::installSampleReportableEvents(machine());
    ASSERT_TRUE(app.LoadReportableEvents(L"EN_US"));
    struct Case {
        const char* what;
        bool watcherRuns;
        bool privileged;
        std::vector<std::string> boxes;
        bool ownLogGone;
        bool otherLogGone;
    };
    const std::string noWatcher = utf8(tray::formatMessageText(0x7015A, {vq::WatcherPipe::WATCHER_SERVICE_NAME}));
    const Case cases[] = {
        {"no watcher", false, true, {noWatcher}, false, false},
        {"the person's own log", true, false, {}, true, false},
        {"every user's log", true, true, {}, true, true},
    };
    const std::string ownLog = machine().hostPath(DATA_FOLDER + "/log/UIEvent_Eve.log");
    const std::string otherLog = machine().hostPath(DATA_FOLDER + "/log/UIEvent_Ann.log");
    CControlCenterDlg* centre = openCentre();
    ASSERT_NE(centre, nullptr);
    centre->OnTabActivityClick(nullptr);
    pumpMessages();
    bool watcherStarted = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.watcherRuns && !watcherStarted) {
            traytests::startWatcherService(machine());
            watcherStarted = true;
        }
        if (c.watcherRuns) {
            // Each user's tray writes its own log through the watcher.
            for (const wchar_t* user : {L"Ann", L"Eve"}) {
                app.userName = user;
                std::wstring out;
                ASSERT_TRUE(app.AppendActivityEvent(out, L"7", L"ThreatDetected", L"threat=Eicar", L"2009-01-15T10:20:30Z"))
                    << utf8(out);
            }
            ASSERT_TRUE(std::filesystem::exists(ownLog) && std::filesystem::exists(otherLog));
        }
        app.agentServiceControl.canControl = c.privileged;
        app.agentServiceControl.isAdministrator = c.privileged;
        auto row = std::make_unique<tray::ActivityItem>();
        row->sequence = L"7";
        row->listText = L"Threat detected";
        ASSERT_TRUE(app.lists.activityPage.PushFront(std::move(row)));
        centre->BuildPageTable(false);
        centre->ReloadPage();
        pumpMessages();
        ASSERT_NE(centre->GetElement(L"activity_table").innerText().find(L"Threat detected"), std::wstring::npos);
        {
            traytest::BoxSequence person(machine().root(), std::vector<std::string>(c.boxes.size(), "ok"));
            centre->OnDeleteAllActivityClick(nullptr);
            EXPECT_EQ(person.texts(), c.boxes);
        }
        pumpMessages();
        const bool rowsGone = c.boxes.empty();
        EXPECT_EQ(app.lists.activityPage.GetCount(), rowsGone ? 0 : 1);
        EXPECT_EQ(centre->GetElement(L"activity_table").innerText().find(L"Threat detected") == std::wstring::npos, rowsGone)
            << "the page was refreshed";
        EXPECT_EQ(std::filesystem::exists(ownLog), c.watcherRuns && !c.ownLogGone);
        EXPECT_EQ(std::filesystem::exists(otherLog), c.watcherRuns && !c.otherLogGone);
        app.lists.activityPage.RemoveAll();
    }
}

}  // namespace
