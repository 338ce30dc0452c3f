// The hidden frame with the control centre open, on a real frame and desktop with the machine's clock
// driven by the test: a start the agent never finishes, the session's log-on, and the restart the
// person agrees to after a change the agent takes up only when it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/frame-alerts/FrameOnDesktopFixture.h"
#include "app/TrayApp.h"
#include "control-center/CControlCenterDlg.h"
#include "foundation/TrayTexts.h"
#include "os/Services.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "support/ServiceTesting.h"
#include "support/WaitUntil.h"
#include "utility/StringConversion.h"

namespace {

using Json = nlohmann::json;
using tray::CControlCenterDlg;

constexpr std::uint32_t MSG_STOPPING = 0x70091;
constexpr std::uint32_t MSG_STOPPED = 0x70090;
constexpr std::uint32_t MSG_STARTING = 0x70092;
// The file the agent's start waits for (its script's hold-start).
constexpr const char* AGENT_MAY_START = "agent-may-start";
constexpr const char* SHUTDOWN_PASSWORD = "restart-test";

std::string utf8(const std::wstring& text) { return vq::wideToUtf8(text); }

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
    ASSERT_TRUE(app.commandChannel.initialize());
    app.commandChannel.setClientId(1);
    app.commandChannel.setAccessLevel(2);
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
    ASSERT_TRUE(app.commandChannel.initialize());
    app.commandChannel.setClientId(1);
    app.commandChannel.setAccessLevel(2);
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

}  // namespace
