// The watcher as the product's setup installs it: put in place by the installer library through the
// host program, started by the machine's service control manager, serving the tray side's requests
// made by an ordinary user, with the agent stand-in installed as the agent service beside it.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProductRegistry.h"
#include "WatcherFixture.h"
#include "os/Errors.h"
#include "os/Services.h"
#include "os/Text.h"
#include "support/ServiceTesting.h"
#include "support/WaitUntil.h"

namespace watchertest {
namespace {

using nlohmann::json;
using testsupport::TestMachine;

constexpr const wchar_t* WATCHER_SERVICE = L"KWZTPNWatcher";
constexpr const wchar_t* AGENT_SERVICE = L"KWZTPNAgent";
constexpr const char* AGENT_HOST_PATH = "drive_c/Program Files/KWZ/KWZTPN/bin/KWZTPNAgent.exe";
constexpr const wchar_t* AGENT_IMAGE_PATH = L"\"C:\\Program Files\\KWZ\\KWZTPN\\bin\\KWZTPNAgent.exe\" --service";
constexpr const char* AGENT_REPORTS = "agent-reports.jsonl";

// One step of the setup: the installer's result, as the host's exit status holds it.
int installer(TestMachine& machine, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {HOST_PROGRAM, INSTALLER_LIBRARY, "installer"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return machine.run(command);
}

int exitStatusOf(os::DWORD code) { return static_cast<int>(code & 0xFF); }

// The agent stand-in as the agent service, on demand, not started.
void installAgentService(const TestMachine& machine) {
    std::filesystem::create_symlink(AGENT_PROGRAM, machine.hostPath(AGENT_HOST_PATH));
    os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    os::UniqueServiceHandle agent(os::CreateServiceW(manager.get(), AGENT_SERVICE, AGENT_SERVICE,
                                                     os::SERVICE_ALL_ACCESS, os::SERVICE_WIN32_OWN_PROCESS,
                                                     os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL,
                                                     AGENT_IMAGE_PATH, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(agent) << "error " << os::GetLastError();
}

// The first report of the kind `event` the agent service wrote, once it is there.
std::optional<json> agentReport(const TestMachine& machine, const std::string& event) {
    std::optional<json> found;
    testsupport::waitUntil([&] {
        std::ifstream reports(machine.hostPath(AGENT_REPORTS));
        for (std::string line; std::getline(reports, line);) {
            json report = json::parse(line, nullptr, false);
            if (!report.is_discarded() && report.value("event", "") == event) {
                found = report;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool holds(const json& fields, const json& wanted) {
    return std::find(fields.begin(), fields.end(), wanted) != fields.end();
}

TEST(WatcherInstalled, ServesTheTraySideAsTheSetupInstallsIt) {
    TestMachine machine;
    installWatcherProgram(machine);
    ASSERT_EQ(installer(machine, {"install", os::wideToUtf8(WATCHER_PATH), "4", "1", "KWZ"}), 0);
    ASSERT_TRUE(testsupport::waitForServiceStateByName(WATCHER_SERVICE, os::SERVICE_RUNNING));
    ASSERT_TRUE(waitForPipe(DEFAULT_PIPE));
    const auto call = [&](const Request& request) { return callWatcher(machine, DEFAULT_PIPE, request); };
    os::DWORD watcherPid = 0;
    {
        os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_CONNECT));
        os::UniqueServiceHandle watcher(os::OpenServiceW(manager.get(), WATCHER_SERVICE, os::SERVICE_QUERY_STATUS));
        watcherPid = testsupport::serviceStatus(watcher.get()).dwProcessId;
    }
    ASSERT_NE(watcherPid, 0u);

    EXPECT_EQ(call({1}).result, 50u);
    EXPECT_EQ(call({7}).result, 1u) << "no seventh command";
    EXPECT_EQ(call({1, {}, {}, STALE}).result, 31u);

    // The agent's state before and after its install, and its start, which only the agent gets.
    Reply reply = call({4});
    EXPECT_EQ(reply.result, 55u);
    EXPECT_EQ(reply.outValue, 1u);
    installAgentService(machine);
    reply = call({4});
    EXPECT_EQ(reply.result, 0u);
    EXPECT_EQ(reply.outValue, static_cast<std::uint32_t>(os::SERVICE_STOPPED));
    EXPECT_EQ(call({0, utf16(WATCHER_SERVICE)}).result, 31u);
    EXPECT_EQ(call({0, utf16(AGENT_SERVICE)}).result, 0u);
    ASSERT_TRUE(agentReport(machine, "ready")) << "the agent service did not come up";
    ASSERT_TRUE(testsupport::waitForServiceStateByName(AGENT_SERVICE, os::SERVICE_RUNNING));
    reply = call({4});
    EXPECT_EQ(reply.result, 0u);
    EXPECT_EQ(reply.outValue, static_cast<std::uint32_t>(os::SERVICE_RUNNING));

    // The watcher announces its own process to the agent, as the sender the agent knows it by.
    EXPECT_EQ(call({3}).result, 0u);
    const std::optional<json> command = agentReport(machine, "command");
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["name"], "UIProcessProcessXCmdMsgStruct");
    EXPECT_EQ((*command)["sender"].get<int>(), 0xFFFD);
    EXPECT_TRUE(holds((*command)["fields"], watcherPid)) << command->dump();
    EXPECT_TRUE(holds((*command)["fields"], os::wideToUtf8(WATCHER_PATH))) << command->dump();

    // The tray program's settings, and nothing else of the product key.
    EXPECT_EQ(call({2, registryPayload(HKLM, L"Ui", L"AutoSubmissions", REG_DWORD_TYPE, dword(1), 0)}).result, 0u);
    EXPECT_EQ(readUiDword(L"AutoSubmissions"), 1u);
    EXPECT_EQ(call({2, registryPayload(HKLM, L"", L"AppDataDirectory", REG_SZ_TYPE, utf16(L"C:\\x"), 0)}).result,
              31u);

    // Without a data folder the event logs lie in the installation root's log folder, beside the
    // boot logs. The caller's own log is bounded to the limit; another user's is refused.
    const std::string logFile = machine.hostPath(std::string(INSTALL_ROOT_LOG_HOST) + "/UIEvent_nobody.log");
    const wchar_t* lines[] = {L"1,a,b,c", L"2,a,b,c", L"3,a,b,c", L"4,a,b,c", L"5,a,b,c"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(call({5, eventLogPayload(0, 2, lines[i], L"nobody")}).result, 0u);
    EXPECT_EQ(fileContent(logFile), utf16Lines({lines[0], lines[1], lines[2], lines[3]}));
    EXPECT_EQ(call({5, eventLogPayload(0, 2, lines[4], L"nobody")}).result, 0u);
    EXPECT_EQ(fileContent(logFile), utf16Lines({lines[3], lines[4]}));
    EXPECT_EQ(call({5, eventLogPayload(0, 2, L"forged", L"root")}).result, 31u);
    EXPECT_EQ(call({6, eventLogPayload(0, 2, L"", L"")}).result, 31u) << "every user's logs";
    EXPECT_EQ(call({6, eventLogPayload(0, 2, L"", L"nobody")}).result, 0u);
    EXPECT_FALSE(std::filesystem::exists(logFile));

    // The core's logger runs in the service and writes the watcher's boot log there.
    const std::string bootLog = machine.hostPath(std::string(INSTALL_ROOT_LOG_HOST) + "/KWZTPNWatcher_boot.log");
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const std::string content = fileContent(bootLog);
        return content.find("PID:" + std::to_string(watcherPid) + ",") != std::string::npos &&
               content.find(":LoggerThread+") != std::string::npos;
    }, [&] { return "the boot log: " + fileContent(bootLog); }));

    // The service accepts no stop: the setup's stop is refused and the watcher goes on serving. Its
    // removal marks it for deletion, and the record goes once its process has ended.
    EXPECT_EQ(installer(machine, {"stop", "4", "KWZ"}), exitStatusOf(os::ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_EQ(testsupport::serviceStateByName(WATCHER_SERVICE), os::SERVICE_RUNNING);
    EXPECT_EQ(installer(machine, {"uninstall", "4", "KWZ"}), 0);
    EXPECT_EQ(call({1}).result, 50u) << "removed, but still running";
    ASSERT_EQ(::kill(static_cast<pid_t>(watcherPid), SIGKILL), 0);
    EXPECT_TRUE(testsupport::waitForServiceStateByName(WATCHER_SERVICE, os::ERROR_SERVICE_DOES_NOT_EXIST));
}

}  // namespace
}  // namespace watchertest
