// The tray's control of the agent service in a machine whose service control manager runs the agent
// stand-in and the watcher as services: the state read directly or through the watcher, the start
// through the watcher, a failed read reported as unknown, and what an ordinary user may do.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "tray/foundation/SampleTexts.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "Kernel/WatcherPipe.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "platform/ProductIdentity.h"
#include "support/ChildProcess.h"
#include "support/InstalledAgent.h"
#include "tray/program/RunningWatcher.h"
#include "support/ServiceTesting.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

namespace {

using testsupport::TestMachine;

const std::string TRAY_LOG = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log/UI_Eve.log";

using traytests::startWatcherService;

std::string trayLog(const TestMachine& machine) {
    std::ifstream file(machine.hostPath(TRAY_LOG), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class AgentServiceControlTest : public ::testing::Test {
protected:
    AgentServiceControlTest() {
        machine.createFolder("drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log");
        tray::setTrayLogUserName(L"Eve");
    }
    ~AgentServiceControlTest() override { tray::setTrayLogUserName(L""); }

    TestMachine machine;
    traytest::SampleTexts texts;
    tray::CTrayApp app;
};

TEST_F(AgentServiceControlTest, ReadsTheStateFromTheServiceManagerAndStartsTheAgentThroughTheWatcher) {
    testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", {});
    startWatcherService(machine);
    std::wstring errorText;
    ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << vq::wideToUtf8(errorText);
    EXPECT_TRUE(app.useServiceControlManager);
    EXPECT_TRUE(app.agentServiceControl.canControl) << "the system account may start and stop it";
    EXPECT_TRUE(app.IsPrivilegedUser());

    bool ok = false;
    EXPECT_EQ(app.QueryAgentState(ok), os::SERVICE_STOPPED);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(app.IsAgentRunning(ok));
    EXPECT_TRUE(ok);

    std::wstring out;
    ASSERT_TRUE(app.StartAgentService(out)) << vq::wideToUtf8(out);
    ASSERT_TRUE(agent.waitForState(os::SERVICE_RUNNING));
    EXPECT_EQ(app.QueryAgentState(ok), os::SERVICE_RUNNING);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(app.IsAgentRunning(ok));
    EXPECT_EQ(app.GetAgentServiceState(ok), os::SERVICE_RUNNING);
}

TEST_F(AgentServiceControlTest, AFailedReadIsUnknownToTheFramesTimerAndLoggedOnceEveryNinetyTicks) {
    testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", {});
    std::wstring errorText;
    ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << vq::wideToUtf8(errorText);
    // The manager's handles die with the daemon's connection, as with a manager that went away.
    machine.killDaemon();

    bool ok = true;
    EXPECT_EQ(app.QueryAgentState(ok), tray::AGENT_STATE_UNKNOWN);
    EXPECT_FALSE(ok);
    EXPECT_NE(app.QueryAgentState(ok), os::SERVICE_STOPPED) << "not stopped: the timer would close the agent's dialogs";
    const std::string line = "The state of the service KWZTPNAgent could not be read.";
    EXPECT_EQ(occurrences(trayLog(machine), line), 1u);
    for (int tick = 3; tick <= 91; ++tick) app.QueryAgentState(ok);
    EXPECT_EQ(occurrences(trayLog(machine), line), 2u) << "ticks 1 and 91";

    // Queries for other callers report a stopped agent, and log every failure.
    EXPECT_EQ(app.GetAgentServiceState(ok), os::SERVICE_STOPPED);
    EXPECT_FALSE(ok);
    EXPECT_EQ(occurrences(trayLog(machine), line), 3u);
}

TEST_F(AgentServiceControlTest, WhenTheTrayCannotOpenTheAgentServiceTheStateIsAskedOfTheWatcher) {
    testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", {});
    startWatcherService(machine);
    // The tray looks for the agent under a name the manager does not know; the watcher, a process of
    // its own, still finds it.
    // The name is the process's: the default comes back however the test ends.
    struct DefaultServiceNameAfterwards {
        ~DefaultServiceNameAfterwards() { vq::setServiceName(nullptr); }
    } defaultNameAfterwards;
    vq::setServiceName(L"KWZTPNElsewhere");
    std::wstring errorText;
    EXPECT_TRUE(app.OpenAgentServiceAccess(errorText));
    EXPECT_FALSE(app.useServiceControlManager);
    EXPECT_NE(errorText.find(L"The service KWZTPNElsewhere could not be opened."), std::wstring::npos);

    bool ok = false;
    EXPECT_EQ(app.QueryAgentState(ok), os::SERVICE_STOPPED);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(agent.start());
    EXPECT_TRUE(app.IsAgentRunning(ok));
    EXPECT_TRUE(ok);

    // A watcher that died: unknown, with its text in the tray log.
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle watcher(
        os::OpenServiceW(manager.get(), vq::WatcherPipe::WATCHER_SERVICE_NAME, os::SERVICE_ALL_ACCESS));
    ASSERT_EQ(::kill(static_cast<pid_t>(testsupport::serviceStatus(watcher.get()).dwProcessId), SIGKILL), 0);
    ASSERT_TRUE(testsupport::waitForServiceState(watcher.get(), os::SERVICE_STOPPED));
    EXPECT_EQ(app.QueryAgentState(ok), tray::AGENT_STATE_UNKNOWN);
    EXPECT_FALSE(ok);
    EXPECT_NE(trayLog(machine).find("The helper service is not running, so the state of the protection service "
                                    "cannot be read."),
              std::string::npos);
}

TEST_F(AgentServiceControlTest, WithNeitherTheServiceNorTheWatcherTheAccessFailsAndNothingStarts) {
    std::wstring errorText;
    EXPECT_FALSE(app.OpenAgentServiceAccess(errorText));
    EXPECT_NE(errorText.find(L"The service KWZTPNAgent could not be opened."), std::wstring::npos)
        << vq::wideToUtf8(errorText);
    std::wstring out;
    EXPECT_FALSE(app.StartAgentService(out));
    EXPECT_EQ(out, L"The helper service is not running, so the protection service cannot be started.");
}

// At start-up the person is told why the tray cannot go on, and the tray log keeps it.
TEST_F(AgentServiceControlTest, AStartUpThatReachesNeitherTheServiceNorTheWatcherEndsWithABox) {
    traytest::DesktopBoxAnswerer answerer(machine.root());
    EXPECT_FALSE(app.CheckAgentServiceAccess());
    const nlohmann::json box = answerer.box();
    ASSERT_TRUE(box.is_object());
    const std::string text = box["text"];
    EXPECT_EQ(text.rfind("The service KWZTPNAgent could not be opened. ", 0), 0u) << text;
    EXPECT_EQ(box["caption"], "KWZ TPN");
    EXPECT_EQ(box["icon"], "error");
    EXPECT_EQ(occurrences(trayLog(machine), "Line=1834"), 1u) << trayLog(machine);
    // The system's text ends its line; the log ends each line itself.
    const std::string firstLine = text.substr(0, text.find_first_of("\r\n"));
    EXPECT_NE(trayLog(machine).find("Line=1834. " + firstLine), std::string::npos) << trayLog(machine);
}

TEST_F(AgentServiceControlTest, AStartUpThatReachesTheServiceShowsNoBox) {
    testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", {});
    EXPECT_TRUE(app.CheckAgentServiceAccess());
    EXPECT_TRUE(app.useServiceControlManager);
    EXPECT_EQ(nlohmann::json::parse(os::detail::DesktopClient(machine.root(), 1).state())["boxes"], nlohmann::json::array());
}

TEST_F(AgentServiceControlTest, ARestartIsStartedOnlyWhenTheTrayAskedForItAndTheAgentHasStopped) {
    testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", {});
    startWatcherService(machine);
    app.agentState = 0;
    EXPECT_FALSE(app.RestartStoppedAgent()) << "no restart was asked for";
    app.restartRequested = true;
    app.agentState = 2;
    EXPECT_FALSE(app.RestartStoppedAgent()) << "the tray still counts the agent registered";
    EXPECT_EQ(agent.state(), os::SERVICE_STOPPED);
    app.agentState = 0;
    EXPECT_TRUE(app.RestartStoppedAgent());
    EXPECT_FALSE(app.restartRequested);
    EXPECT_TRUE(agent.waitForState(os::SERVICE_RUNNING));
}

// Opens the agent service as the account the child runs as and exits with what it may do: 1 when the
// service opened, + 2 when with start and stop rights, + 4 when the user counts as privileged.
KWZ_CHILD_MAIN(AgentServiceRights) {
    tray::CTrayApp app;
    std::wstring errorText;
    const bool opened = app.OpenAgentServiceAccess(errorText);
    return (opened ? 1 : 0) + (app.agentServiceControl.canControl ? 2 : 0) + (app.IsPrivilegedUser() ? 4 : 0);
}

TEST(AgentServiceRights, AnOrdinaryUserQueriesTheServiceAndIsPrivilegedOnlyAsAnAdministratorOfWindows7) {
    if (os::GetCurrentUserId() != 0) GTEST_SKIP() << "runs children under other accounts: needs root";
    struct Row {
        testsupport::MachineKind kind;
        bool nobodyIsAdministrator;
        int rights;
    };
    const Row rows[] = {
        {TestMachine::windowsXp(), false, 1},    // query only, not privileged
        {TestMachine::windows7x64(), false, 1},  // not an administrator
        {TestMachine::windows7x64(), true, 7},   // an administrator controls it and is privileged
    };
    for (const Row& row : rows) {
        testsupport::MachineKind kind = row.kind;
        if (row.nobodyIsAdministrator) kind.administrators = {std::to_string(testsupport::NOBODY_UID)};
        TestMachine machine(kind);
        testsupport::InstalledAgent agent(machine, AGENT_PROGRAM, "KWZTPNAgent", {});
        EXPECT_EQ(machine.runChild("AgentServiceRights", {}, testsupport::NOBODY_UID), row.rights)
            << kind.windowsVersion << " " << row.nobodyIsAdministrator;
    }
}

}  // namespace
