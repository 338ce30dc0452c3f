// The command channel and the agent name the device and the turn event after the name prefix of the
// product identity that the setup stored. The identity is read once per process, so the channel is
// set up in a child process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Kernel/ExternCmdChannel.h"
#include "oslayer/RegistryTestSupport.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"
#include "support/AgentProcess.h"
#include "support/ChildProcess.h"
#include "support/ChildReport.h"
#include "support/TestMachine.h"

namespace {

const std::wstring PARAMETERS = L"SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters";

// arguments: the report's path.
KWZ_CHILD_MAIN(ChannelNames) {
    vq::setServiceName(nullptr);
    vq::ExternCmdChannel channel;
    if (!channel.initialize()) return 1;
    const testsupport::ChildReport report = {{"device", os::wideToUtf8(channel.getDevicePath())},
                                             {"event", os::wideToUtf8(channel.getEventName())}};
    return testsupport::writeChildReport(arguments.at(0), report) ? 0 : 1;
}

TEST(ChannelNames, FollowTheNamePrefixOfTheProductIdentity) {
    testsupport::TestMachine machine;
    ASSERT_EQ(
        registrytest::write(os::HKEY_LOCAL_MACHINE, PARAMETERS, L"NamePrefix", os::REG_SZ, registrytest::sz(L"ACM")), 0);
    const std::string reportPath = machine.hostPath("names.txt");
    ASSERT_TRUE(testsupport::prepareChildReport(reportPath));
    ASSERT_EQ(machine.runChild("ChannelNames", {reportPath}), 0);
    testsupport::ChildReport names = testsupport::readChildReport(reportPath);
    EXPECT_EQ(names["device"], "\\\\.\\ACMTPN_Ack");
    EXPECT_EQ(names["event"], "Global\\ACM{53036606-6F17-41a9-80DD-AB930D6BA4DD}");

    // The agent serves the device the channel opens.
    testsupport::AgentProcess agent(AGENT_PROGRAM);
    EXPECT_EQ(agent.readyReport()["device"], names["device"]);
}

}  // namespace
