// The hidden frame with the agent stand-in installed as the machine's service and the session's
// desktop running: the icon it shows for the agent's state, its timer following the agent and
// retrying the registrations, the stop sequence on close, and the reader's records it lets go of
// while no dialog takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/frame/AllocationFailure.h"
#include "reader/AgentDispatcher.h"
#include "frame/FrameMessages.h"
#include "frame/HiddenFrame.h"
#include "reader/ReaderThread.h"
#include "tray/program/RunningWatcher.h"
#include "tray/program/InstalledTray.h"
#include "tray/foundation/SampleTexts.h"
#include "tray/models/TrayLogLines.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "machine-core/DesktopClient.h"
#include "machine-core/MachineConfig.h"
#include "os/Accounts.h"
#include "os/Dialog.h"
#include "os/TestClock.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "Kernel/WatcherPipe.h"
#include "os/Services.h"
#include "support/AgentProcess.h"
#include "support/InstalledAgent.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;
using testsupport::waitUntil;

constexpr os::UINT SHORT_CHECK_PERIOD_MS = 50;
// A check that does not come while a test runs.
constexpr os::UINT HOUR_CHECK_PERIOD_MS = 3600 * 1000;

// The frame's dialog work as the frame asks for it.
class RecordingDialogs : public tray::FrameDialogs {
public:
    void OpenControlCenter() override {}
    void OnDialogMessage(os::UINT, os::WPARAM, os::LPARAM) override {}
    void CloseAgentDialogs() override { ++agentDialogsClosed; }
    void OnAgentStatusChanged() override {}
    bool StartingTimedOut() override { return false; }
    void RebuildControlCenterPage() override {}
    bool ConfirmInControlCenter(const std::wstring&) override { return false; }
    void ShowAgentChanging(bool) override {}
    void ShowShutdownNotSent() override {}

    int agentDialogsClosed = 0;
};

using traytests::startWatcherService;

void pumpMessages() {
    os::MSG message{};
    while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessageW(&message);
}

class HiddenFrameTest : public ::testing::Test {
protected:
    HiddenFrameTest() {
        app.userName = L"Eve";
        app.sharedResources.reset(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
        os::AfxSetResourceHandle(app.sharedResources.get());
    }
    ~HiddenFrameTest() override {
        if (frame != nullptr) frame->DestroyWindow();
        os::useHostClock();
        os::AfxSetResourceHandle(nullptr);
    }

    void createFrame(os::UINT checkPeriodMs = SHORT_CHECK_PERIOD_MS) {
        std::wstring errorText;
        ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << vq::wideToUtf8(errorText);
        frame = new tray::CHiddenFrame(app, checkPeriodMs);
        ASSERT_TRUE(frame->Create(nullptr, L"hidden frame")) << os::GetLastError();
        frameHandle = frame->GetSafeHwnd();
    }

    Json shownIcon() {
        if (!client) client = std::make_unique<os::detail::DesktopClient>(machine.root(), 1);
        const Json icons = Json::parse(client->state())["icons"];
        return icons.empty() ? Json::object() : icons[0];
    }
    std::string tooltipFor(std::uint32_t text) {
        return vq::wideToUtf8(app.GetAppTitle() + tray::loadMessageText(text));
    }
    bool frameGone() { return !os::IsWindow(frameHandle); }
    // The frame's timers come due `count` times on the test's clock, each tick's work done before the next.
    void tick(int count, os::DWORD milliseconds = SHORT_CHECK_PERIOD_MS) {
        for (int i = 0; i < count; ++i) {
            os::advanceManualClock(milliseconds);
            pumpMessages();
        }
    }
    long logCount(const std::string& line) const {
        const std::vector<std::string> lines = log.lines();
        return std::count(lines.begin(), lines.end(), line);
    }

    traytest::TrayLogLines log;
    testsupport::TestMachine& machine = log.machine();
    traytest::SampleTexts texts;
    tray::CTrayApp app;
    testsupport::InstalledAgent agent{machine, AGENT_PROGRAM, "KWZTPNAgent", {}};
    tray::CHiddenFrame* frame = nullptr;
    os::HWND frameHandle = nullptr;
    std::unique_ptr<os::detail::DesktopClient> client;
};

TEST_F(HiddenFrameTest, TheIconShowsTheStoppedAgentAndTheTimerSeesItRun) {
    createFrame();
    EXPECT_EQ(app.agentState, 0);
    EXPECT_EQ(app.frameWindow.load(), frameHandle);
    const Json stopped = shownIcon();
    EXPECT_EQ(stopped["tooltip"], tooltipFor(tray::MSG_TOOLTIP_STOPPED));

    startWatcherService(machine);
    std::wstring out;
    ASSERT_TRUE(app.StartAgentService(out)) << vq::wideToUtf8(out);
    ASSERT_TRUE(agent.waitForState(os::SERVICE_RUNNING));
    EXPECT_TRUE(waitUntil([&] {
        pumpMessages();
        return app.agentState != 0;
    }, [&] { return "the agent's state stays " + std::to_string(app.agentState.load()); }));
    const Json running = shownIcon();
    EXPECT_EQ(running["tooltip"], tooltipFor(tray::MSG_TOOLTIP_RUNNING));
    EXPECT_NE(running["image"], stopped["image"]) << "the enabled icon replaces the disabled one";
}

TEST_F(HiddenFrameTest, TheFrameTakesTheReportableEventsTemplatesWhenItIsCreated) {
    traytests::installSampleReportableEvents(machine);
    ASSERT_TRUE(app.LoadReportableEvents(L"EN_US"));
    createFrame();
    const tray::FrameTemplates& templates = frame->templates();
    ASSERT_EQ(templates.iconSets.size(), 2u);
    EXPECT_EQ(templates.iconSets.at(L"scanning")->icons.size(), 16u) << "eight icons, forth and back";
    EXPECT_EQ(templates.notifications.size(), 2u);
    EXPECT_EQ(templates.notifications.at(L"threatFound")->title, L"Threat found");
    EXPECT_EQ(templates.activityItems.size(), 3u);
    EXPECT_EQ(templates.activityItems.at(L"detection")->listResource, L"activity_%R.png");
}

TEST_F(HiddenFrameTest, AnActivityEventAppendedThroughTheWatcherIsReadBackIntoTheHistory) {
    traytests::installSampleReportableEvents(machine);
    ASSERT_TRUE(app.LoadReportableEvents(L"EN_US"));
    wchar_t account[64];
    os::DWORD size = 64;
    ASSERT_TRUE(os::GetUserNameW(account, &size));
    app.userName = account;  // the watcher writes only the caller's own log
    startWatcherService(machine);
    createFrame();

    std::wstring out;
    ASSERT_TRUE(app.AppendActivityEvent(out, L"7", L"ThreatDetected", L"threat=<Eicar>", L"2009-01-15T10:20:30Z"))
        << vq::wideToUtf8(out);
    ASSERT_TRUE(app.AppendActivityEvent(out, L"8", L"UpdateCompleted", L"version=2,1", L"2009-01-15T10:21:00Z"))
        << vq::wideToUtf8(out);
    tray::CActivityArray history;
    tray::CActivityArray pending;
    ASSERT_TRUE(app.LoadUiEventLogs({frame->templates(), history, pending}));
    ASSERT_EQ(history.GetCount(), 2);
    EXPECT_EQ(history.GetAt(0)->sequence, L"8");
    EXPECT_EQ(history.GetAt(0)->parameters, L"version=2,1") << "a comma inside a field comes back";
    EXPECT_EQ(history.GetAt(1)->eventName, L"ThreatDetected");
    EXPECT_EQ(history.GetAt(1)->parameters, L"threat=<Eicar>");
    EXPECT_EQ(history.GetAt(1)->listText, L"Threat detected");
    // The row read back is whole: its picture named, its details with the stored parameters.
    EXPECT_EQ(history.GetAt(1)->listResource, L"activity_threat.png");
    EXPECT_EQ(history.GetAt(1)->detail, L"<b>&lt;Eicar&gt;</b> was found.");
    EXPECT_EQ(history.GetAt(1)->date.time(), 1232014830);
    EXPECT_EQ(pending.NextSequenceText(), L"9");
}

TEST_F(HiddenFrameTest, CloseEndsTheReaderBeforeTheWindowGoesAndTakesTheIconAway) {
    app.uiChannel.setName(L"1262304000777");
    ASSERT_TRUE(app.uiChannel.createServer());
    tray::AgentDispatcher dispatcher{app};
    tray::ReaderThread reader{app.uiChannel, dispatcher};
    createFrame();
    ASSERT_TRUE(reader.Start());
    frame->SetReader(&reader);
    ASSERT_TRUE(shownIcon().contains("tooltip"));

    ASSERT_TRUE(os::PostMessageW(frameHandle, os::WM_CLOSE, 0, 0));
    pumpMessages();
    frame = nullptr;  // the frame deleted itself with its window
    EXPECT_TRUE(frameGone());
    EXPECT_FALSE(reader.IsRunning()) << "the reader would post to a frame that is gone";
    EXPECT_EQ(app.frameWindow.load(), nullptr);
    EXPECT_TRUE(shownIcon().empty());
}

TEST_F(HiddenFrameTest, RecordsNoDialogTakesAreLetGoAndTheExitCommandEndsTheFrame) {
    createFrame();
    // Without dialogs the frame owns and deletes what the messages carry (a leak checker sees it):
    // one record of each kind the reader posts.
    EXPECT_TRUE(tray::postOwnedToFrame(frameHandle, tray::WM_UPDATE_AVAILABLE,
                                       std::make_unique<tray::UpdateOffer>(tray::UpdateOffer{L"1", L"2", L"4", L"update"})));
    EXPECT_TRUE(tray::postOwnedToFrame(frameHandle, tray::WM_UPDATE_ERROR, std::make_unique<tray::UpdateFailure>(tray::UpdateFailure{L"failed"})));
    const struct {
        os::UINT message;
        const wchar_t* text;
    } texts[] = {
        {tray::WM_UPDATE_UNAVAILABLE, L"no update"},
        {tray::WM_UPDATE_DOWNLOADED, L"C:\\Updates\\KWZTPNSetup.exe"},
        {tray::WM_OPEN_URL, L"https://kwz.example/"},
    };
    for (const auto& posted : texts)
        EXPECT_TRUE(tray::postOwnedToFrame(frameHandle, posted.message, std::make_unique<std::wstring>(posted.text)));
    pumpMessages();
    ASSERT_TRUE(os::PostMessageW(frameHandle, os::WM_COMMAND, tray::ID_EXIT, 0));
    pumpMessages();
    frame = nullptr;
    EXPECT_TRUE(frameGone());
    EXPECT_TRUE(shownIcon().empty());
}

TEST_F(HiddenFrameTest, StartUpTriesTheFrameFortyEightTimes) {
    std::wstring errorText;
    ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << vq::wideToUtf8(errorText);
    app.frameTitle = L"hidden frame";
    os::failNextWindowCreations(47);
    tray::CHiddenFrame* made = app.CreateHiddenFrame(0);
    ASSERT_NE(made, nullptr) << "the 48th attempt makes it";
    EXPECT_EQ(app.m_pMainWnd, made);
    app.m_pMainWnd = nullptr;
    frame = made;

    os::failNextWindowCreations(48);
    EXPECT_EQ(app.CreateHiddenFrame(0), nullptr);
    os::failNextWindowCreations(0);
}

// An attempt that fails with an exception is logged with the step it had reached and the attempt's
// number, and the next attempt follows.
TEST_F(HiddenFrameTest, AnAttemptThatThrowsIsLoggedWithTheStepItReached) {
    std::wstring errorText;
    ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << vq::wideToUtf8(errorText);
    app.frameTitle = L"hidden frame";
    // The frame itself cannot be allocated on the first attempt.
    traytest::failNextAllocationOf(sizeof(tray::CHiddenFrame));
    tray::CHiddenFrame* made = app.CreateHiddenFrame(0);
    ASSERT_NE(made, nullptr) << "the second attempt makes it";
    app.m_pMainWnd = nullptr;
    frame = made;
    EXPECT_EQ(logCount("Line=290. Exception in app InitInsance. Last source line number = 268. Attempt = 1"), 1)
        << ::testing::PrintToString(log.lines());
}

TEST_F(HiddenFrameTest, AnAgentStateThatCannotBeReadChangesNothingOnTheTimersTicks) {
    startWatcherService(machine);
    ASSERT_TRUE(agent.start());
    os::useManualClock(1000);
    createFrame();
    ASSERT_EQ(app.agentState, 1);
    ASSERT_EQ(shownIcon()["tooltip"], tooltipFor(tray::MSG_TOOLTIP_RUNNING));
    // The manager's handles die with the daemon's connection: the state can no longer be read.
    machine.killDaemon();
    tick(3);
    os::useHostClock();
    std::ifstream logFile(machine.hostPath(
                              "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log/UI_Eve.log"),
                          std::ios::binary);
    std::ostringstream logged;
    logged << logFile.rdbuf();
    ASSERT_NE(logged.str().find("The state of the service KWZTPNAgent could not be read."), std::string::npos)
        << "the timer asked";
    EXPECT_EQ(app.agentState, 1) << "an unknown state is not a stopped agent";
    EXPECT_EQ(shownIcon()["tooltip"], tooltipFor(tray::MSG_TOOLTIP_RUNNING));
}

TEST_F(HiddenFrameTest, AWatcherRegistrationThatFailedIsTriedOnceMoreFiveSecondsLater) {
    os::useManualClock(1000);
    createFrame();
    const std::string failure =
        vq::wideToUtf8(tray::formatMessageText(0x70164, {vq::WatcherPipe::WATCHER_SERVICE_NAME}));
    ASSERT_TRUE(os::PostMessageW(frameHandle, tray::WM_RETRY_WATCHER_REGISTRATION, 0, 0));
    pumpMessages();
    tick(1, 4999);
    EXPECT_EQ(logCount(failure), 0) << "the watcher is given five seconds";
    tick(1, 1);
    EXPECT_EQ(logCount(failure), 1) << "the retry ran and failed: no watcher runs";
    tick(2, 5000);
    EXPECT_EQ(logCount(failure), 1) << "it is tried once";
}

TEST_F(HiddenFrameTest, ARegistrationThatDoesNotCompleteIsAskedForOnEveryTickPastTheTenthUntilTheCountWraps) {
    ASSERT_TRUE(agent.start());
    os::useManualClock(1000);
    createFrame();
    ASSERT_EQ(app.agentState, 1);
    // The agent's state can no longer be read, so the frame keeps it as running and unregistered;
    // the tray has no channel of its own, so each request for the registration fails with a line.
    machine.killDaemon();
    const std::string asked = "CTrayApp failed to send UI App status to agent.";
    const struct {
        int ticks;
        long asked;  // requests so far
        const char* what;
    } phases[] = {
        {10, 0, "ten ticks wait"},
        {1, 1, "the eleventh asks"},
        {244, 245, "every tick asks up to the 255th"},
        {1, 245, "the 256th wraps the count to 0"},
        {10, 245, "ten ticks wait again"},
        {1, 246, "then it asks again"},
    };
    for (const auto& phase : phases) {
        tick(phase.ticks);
        EXPECT_EQ(logCount(asked), phase.asked) << phase.what;
    }
}

// A log-off or a disconnect of the session: the agent's dialogs close, the agent is told goodbye
// (status 0) and the session counts as inactive until the next log-on.
TEST_F(HiddenFrameTest, ALogOffOrADisconnectSaysGoodbyeAndClosesTheAgentsDialogs) {
    testsupport::AgentProcess standIn{AGENT_PROGRAM};
    ASSERT_TRUE(app.commandChannel.initialize());
    app.commandChannel.setClientId(1);
    app.commandChannel.setAccessLevel(2);
    createFrame(HOUR_CHECK_PERIOD_MS);  // no agent check between the test's steps
    RecordingDialogs dialogs;
    frame->SetDialogs(&dialogs);
    for (const os::WPARAM event : {os::WTS_SESSION_LOGOFF, os::WTS_CONSOLE_DISCONNECT, os::WTS_REMOTE_DISCONNECT}) {
        SCOPED_TRACE(event);
        app.agentState = tray::REGISTERED_WITH_AGENT;
        app.sessionActive = true;
        dialogs.agentDialogsClosed = 0;
        ASSERT_TRUE(os::PostMessageW(frameHandle, os::WM_WTSSESSION_CHANGE, event, 1));
        pumpMessages();
        EXPECT_EQ(dialogs.agentDialogsClosed, 1);
        EXPECT_FALSE(app.sessionActive);
        const std::optional<Json> command = standIn.nextEvent("command");
        ASSERT_TRUE(command.has_value()) << "no goodbye";
        EXPECT_EQ((*command)["name"], "UIStatusXCmdMsgStruct") << command->dump();
        EXPECT_EQ((*command)["fields"][0], 0) << command->dump();
    }
    frame->SetDialogs(nullptr);
}

// The frame hears of the session's changes through the system's session-notification library,
// which it loads itself and lets go when it closes.
TEST_F(HiddenFrameTest, AFrameOnASystemWithTheSessionLibraryHearsOfALogOn) {
    createFrame(HOUR_CHECK_PERIOD_MS);
    EXPECT_EQ(logCount("Registered Session Notifications."), 1);
    app.sessionActive = false;
    ASSERT_EQ(os::deliverSessionEvent(os::WTS_SESSION_LOGON, 1), 1);
    pumpMessages();
    EXPECT_EQ(logCount("Session log in."), 1);
    EXPECT_TRUE(app.sessionActive);

    ASSERT_TRUE(os::PostMessageW(frameHandle, os::WM_CLOSE, 0, 0));
    pumpMessages();
    frame = nullptr;
    EXPECT_TRUE(frameGone());
    EXPECT_EQ(os::deliverSessionEvent(os::WTS_SESSION_LOGON, 1), 0) << "the frame unregistered as it closed";
}

// A system without the library (as without the terminal services) starts the frame all the same; the
// frame hears of no log-on, its timer does not retry a registration it cannot make, and it closes
// as ever.
TEST_F(HiddenFrameTest, AFrameOnASystemWithoutTheSessionLibraryHearsOfNoLogOnAndClosesCleanly) {
    os::detail::MachineConfig config = os::detail::readMachineConfig(machine.root());
    config.sessionNotifications = false;
    os::detail::writeMachineConfig(machine.root(), config);
    os::useManualClock(1000);
    createFrame();
    tick(3);
    app.sessionActive = false;
    EXPECT_EQ(os::deliverSessionEvent(os::WTS_SESSION_LOGON, 1), 0) << "no window is registered";
    pumpMessages();
    EXPECT_EQ(logCount("Registered Session Notifications."), 0);
    EXPECT_EQ(logCount("Session log in."), 0);
    EXPECT_FALSE(app.sessionActive);
    ASSERT_TRUE(shownIcon().contains("tooltip"));

    ASSERT_TRUE(os::PostMessageW(frameHandle, os::WM_CLOSE, 0, 0));
    pumpMessages();
    frame = nullptr;
    EXPECT_TRUE(frameGone());
    EXPECT_EQ(logCount(vq::wideToUtf8(app.GetAppTitle()) + " closing."), 1);
    EXPECT_TRUE(shownIcon().empty());
}

}  // namespace
