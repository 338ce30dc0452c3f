// The agent service status reader against the machine's service control manager. The agent is
// installed as a state-only driver entry, which the manager starts and stops without a process, so
// the tests watch the reader and not the agent.
#include <gtest/gtest.h>

#include <string>

#include "Kernel/AgentServiceStatus.h"
#include "Kernel/ServiceHandle.h"
#include "os/Services.h"
#include "platform/ProductIdentity.h"
#include "support/TestMachine.h"

namespace kerneltest {
namespace {

using testsupport::TestMachine;
using vq::AgentServiceStatus;
using vq::ServiceHandle;

// Registers the agent, under the product's agent service name, as a demand-start kernel driver, so
// the manager keeps its state without a process. ASSERT_TRUE returns only from this helper, so a
// failure here does not by itself stop the calling test.
void installAgentEntry() {
    ServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager.valid());
    ServiceHandle agent(os::CreateServiceW(manager.get(), vq::getAgentServiceName().c_str(), nullptr,
                                           os::SERVICE_ALL_ACCESS, os::SERVICE_KERNEL_DRIVER,
                                           os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL,
                                           L"C:\\Windows\\System32\\drivers\\agent.sys", nullptr, nullptr, nullptr,
                                           nullptr, nullptr));
    ASSERT_TRUE(agent.valid());
}

// Moves the entry to running. Since no program runs for a driver entry, the change of state is all
// the tests can observe.
void startAgentEntry() {
    ServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
    ServiceHandle agent(os::OpenServiceW(manager.get(), vq::getAgentServiceName().c_str(), os::SERVICE_START));
    ASSERT_TRUE(os::StartServiceW(agent.get(), 0, nullptr));
}

TEST(AgentServiceStatus, MissingAgentIsNotFoundWithTheManagersError) {
    TestMachine machine;
    AgentServiceStatus status;
    std::wstring text;
    // With no entry installed, open fails and the text carries the manager's error 1060 and its
    // description, ended by CRLF.
    EXPECT_FALSE(status.open(&text));
    EXPECT_EQ(text, L"Failed to find 'KWZTPNAgent' service. Error number: 1060. Error description: "
                    L"The specified service does not exist as an installed service.\r\n");
}

TEST(AgentServiceStatus, WithoutATextNothingIsBuilt) {
    TestMachine machine;
    AgentServiceStatus status;
    // The same failed open, with no text pointer given.
    EXPECT_FALSE(status.open());
}

TEST(AgentServiceStatus, SystemAccountGetsControlAndFollowsTheState) {
    TestMachine machine;
    installAgentEntry();
    AgentServiceStatus status;
    ASSERT_TRUE(status.open());
    EXPECT_TRUE(status.hasControlAccess());
    // Here the test process gets control access and is reported as an administrator, unlike the
    // ordinary-user child below.
    EXPECT_TRUE(status.isAdministrator());
    os::DWORD state = 0;
    ASSERT_TRUE(status.queryState(state));
    EXPECT_EQ(state, os::SERVICE_STOPPED);
    startAgentEntry();
    ASSERT_TRUE(status.queryState(state));
    EXPECT_EQ(state, os::SERVICE_RUNNING);
}

// Run as an ordinary user: the manager refuses the control rights, the reader falls back to query.
KWZ_CHILD_MAIN(ReadAgentStateAsUser) {
    AgentServiceStatus status;
    std::wstring text;
    // Exit codes 10 to 12 tell which step failed. On success the exit code is the state itself,
    // which the parent compares with SERVICE_RUNNING.
    if (!status.open(&text)) return 10;
    if (status.hasControlAccess() || status.isAdministrator()) return 11;
    os::DWORD state = 0;
    if (!status.queryState(state, &text)) return 12;
    return static_cast<int>(state);
}

TEST(AgentServiceStatus, OrdinaryUserGetsTheStateThroughQueryAlone) {
    TestMachine machine;
    installAgentEntry();
    startAgentEntry();
    // NOBODY_UID runs the child as an ordinary user, so the reader has to fall back to query
    // rights.
    EXPECT_EQ(machine.runChild("ReadAgentStateAsUser", {}, testsupport::NOBODY_UID),
              static_cast<int>(os::SERVICE_RUNNING));
}

TEST(AgentServiceStatus, FailedQueryLeavesATextAndNoState) {
    TestMachine machine;
    std::wstring text;
    // 77 is a sentinel: the query through a null handle fails and must leave it untouched.
    os::DWORD state = 77;
    EXPECT_FALSE(vq::queryServiceCurrentState(nullptr, state, &text));
    EXPECT_EQ(state, 77u);
    EXPECT_EQ(text.rfind(L"Failed to determine 'KWZTPNAgent' service status. Error number: ", 0), 0u);
}

}  // namespace
}  // namespace kerneltest
