#pragma once
// The tray's reader and dispatcher over the real user-interface channel, in the test's process,
// with the agent stand-in delivering to it and a plain window of the test's thread as the frame.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "reader/AgentDispatcher.h"
#include "frame/FrameTemplates.h"
#include "reader/ReaderThread.h"
#include "tray/foundation/SampleTexts.h"
#include "tray/frame/TestFrame.h"
#include "app/TrayApp.h"
#include "tray/models/TrayLogLines.h"
#include "os/Resources.h"
#include "support/AgentProcess.h"

namespace traytest {

class DispatcherFixture : public ::testing::Test {
protected:
    static constexpr const wchar_t* CHANNEL = L"1262304000321";

    DispatcherFixture() {
        app.userName = L"Eve";
        app.frameWindow = frame.handle();
        app.sharedResources.reset(os::LoadLibraryW((sampleResources() + L"\\PanelShared.dll").c_str()));
        app.uiChannel.setName(CHANNEL);
        serving = app.uiChannel.createServer();
        reader.Start();
    }
    ~DispatcherFixture() override { reader.Stop(); }

    void SetUp() override {
        ASSERT_TRUE(frame.handle());
        ASSERT_TRUE(serving);
    }

    // The agent delivers the message (its class and its fields after the header) to the channel.
    void deliver(const std::string& message, const nlohmann::json& fields = nlohmann::json::array()) {
        const nlohmann::json given = fields.is_null() ? nlohmann::json::array() : fields;
        agent.request({{"op", "send"}, {"message", message}, {"fields", given}, {"channel", "1262304000321"}});
        const auto delivered = agent.nextEvent("delivered");
        ASSERT_TRUE(delivered) << message;
        EXPECT_EQ((*delivered)["ok"], true) << delivered->dump();
    }

    TrayLogLines log;
    SampleTexts texts;
    TestFrame frame;
    tray::CTrayApp app;
    bool serving = false;
    // The frame's templates of reportable events, empty until a test loads them.
    tray::FrameTemplates templates;
    tray::AgentDispatcher dispatcher{app, &templates};
    tray::ReaderThread reader{app.uiChannel, dispatcher};
    testsupport::AgentProcess agent{AGENT_PROGRAM};
};

}  // namespace traytest
