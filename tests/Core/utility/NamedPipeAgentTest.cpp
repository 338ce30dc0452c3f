// The agent stand-in delivering to the tray program's channel as the agent does, each side of the
// exchange built by its own code.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "NamedPipeReader.h"
#include "peers/PipePeer/PipePattern.h"
#include "support/AgentProcess.h"
#include "support/TestMachine.h"
#include "support/TimeFactor.h"
#include "utility/HexText.h"
#include "utility/StringConversion.h"
#include "utility/UIChannel.h"
#include "utility/UniqueId.h"

namespace {

using namespace testsupport;

std::string toHex(const std::string& bytes) {
    return vq::wideToUtf8(vq::toLowerHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

TEST(NamedPipeAgent, EveryMessageArrivesWithBothAcknowledgements) {
    TestMachine machine;
    const std::wstring name = vq::generateUniqueId();
    // The product's wait for the agent's bytes, scaled, so that a busy machine's agent still meets it.
    vq::UIChannel channel(scaledPolls(vq::BYTE_WAIT_MAX_POLLS));
    ASSERT_TRUE(channel.setName(name));
    ASSERT_TRUE(channel.createServer());
    AgentProcess agent(AGENT_PROGRAM);

    const std::vector<char> pattern = pipePattern(200 * 1024);
    for (const std::string& message : {std::string("\x01\x02\x14\x00", 4), std::string(pattern.begin(), pattern.end())}) {
        NamedPipeReader reader(channel.pipe(), vq::PIPE_PATH_PREFIX + name, 128 * 1024);
        agent.request({{"op", "send"}, {"hex", toHex(message)}, {"channel", vq::wideToUtf8(name)}});
        ReadOutcome read = reader.outcome();
        EXPECT_TRUE(read.result);
        EXPECT_EQ(read.errorText, L"");
        EXPECT_TRUE(read.bytes() == message) << read.bytesRead << " bytes";
        std::optional<nlohmann::json> delivered = agent.nextEvent("delivered");
        ASSERT_TRUE(delivered);
        EXPECT_EQ((*delivered)["ok"], true);
        EXPECT_EQ((*delivered)["error"], 0);
    }
    agent.request({{"op", "stop"}});
}

}  // namespace
