// The hidden frame with the control centre open, on a real frame and desktop with the machine's clock
// driven by the test: a start the agent never finishes, and the session's log-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../SampleTexts.h"
#include "../models/TrayLogLines.h"
#include "CControlCenterDlg.h"
#include "FrameAlerts.h"
#include "HiddenFrame.h"
#include "PumpingApp.h"
#include "TrayApp.h"
#include "TrayTexts.h"
#include "os/TestClock.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "support/InstalledAgent.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;
using tray::CControlCenterDlg;

constexpr os::UINT TICK_MS = 50;
constexpr std::uint32_t MSG_STOPPED = 0x70090;
constexpr std::uint32_t MSG_STARTING = 0x70092;

std::string utf8(const std::wstring& text) { return vq::wideToUtf8(text); }

class FrameControlCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.userName = L"Eve";
        app.sharedResources.reset(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
        os::AfxSetResourceHandle(app.sharedResources.get());
        os::useManualClock(1000);
        std::wstring errorText;
        ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << utf8(errorText);
        frame = new tray::CHiddenFrame(app, TICK_MS);
        ASSERT_TRUE(frame->Create(nullptr, L"hidden frame")) << os::GetLastError();
        app.m_pMainWnd = frame;
        alerts = std::make_unique<tray::FrameAlerts>(app, *frame);
        frame->SetDialogs(alerts.get());
    }

    void TearDown() override {
        if (app.controlCenter != nullptr) app.controlCenter->RequestClose();
        pumpMessages();
        app.m_pMainWnd = nullptr;
        if (frame != nullptr) frame->DestroyWindow();
        os::useHostClock();
        os::AfxSetResourceHandle(nullptr);
    }

    testsupport::TestMachine& machine() { return log.machine(); }
    // Runs the thread's loop over everything queued now and whatever that queues.
    void pumpMessages() { app.runQueued(); }
    // Dispatches what is queued now and whatever that queues, without the application's loop: a
    // timer's message comes only while nothing is posted.
    static void dispatchWaiting() {
        os::MSG message{};
        while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessageW(&message);
    }
    // The frame's timers come due `count` times, `milliseconds` apart.
    void tick(int count, os::DWORD milliseconds = TICK_MS) {
        for (int i = 0; i < count; ++i) {
            os::advanceManualClock(milliseconds);
            dispatchWaiting();
        }
        pumpMessages();
    }

    CControlCenterDlg* openCentre() {
        alerts->OpenControlCenter();
        pumpMessages();
        return app.controlCenter;
    }
    // The status page's line about the protection.
    static std::wstring protection(CControlCenterDlg& centre) { return centre.GetElement(L"protection_status_top").innerText(); }

    traytest::TrayLogLines log;
    testsupport::InstalledAgent agent{machine(), AGENT_PROGRAM, "KWZTPNAgent", {}};
    traytest::SampleTexts texts;
    traytest::PumpingApp app;
    tray::CHiddenFrame* frame = nullptr;
    std::unique_ptr<tray::FrameAlerts> alerts;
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

}  // namespace
