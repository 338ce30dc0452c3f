#pragma once
// The hidden frame with its alerts on a real frame and desktop, for the tests of what the frame opens:
// the sample texts and resources, the tray's log, the agent stand-in installed as the agent's service
// with the test's requests, and the machine's clock driven by the test, on which the frame's timer
// ticks. A test's own fixture adds what it needs before SetUp and closes its dialogs before TearDown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/dialogs/PumpingApp.h"
#include "tray/foundation/SampleTexts.h"
#include "tray/models/TrayLogLines.h"
#include "frame-alerts/FrameAlerts.h"
#include "frame/HiddenFrame.h"
#include "os/Dialog.h"
#include "os/TestClock.h"
#include "os/Windows.h"
#include "support/InstalledAgent.h"
#include "utility/StringConversion.h"

namespace traytest {

class FrameOnDesktopFixture : public ::testing::Test {
protected:
    static constexpr os::UINT TICK_MS = 50;

    // `agentRequests`: what the agent stand-in is told to do (InstalledAgent's requests).
    explicit FrameOnDesktopFixture(const std::vector<nlohmann::json>& agentRequests = {})
        : agent{machine(), AGENT_PROGRAM, "KWZTPNAgent", agentRequests} {}

    void SetUp() override {
        app.userName = L"Eve";
        app.sharedResources.reset(os::LoadLibraryW((sampleResources() + L"\\PanelShared.dll").c_str()));
        os::AfxSetResourceHandle(app.sharedResources.get());
        os::useManualClock(1000);
        std::wstring errorText;
        ASSERT_TRUE(app.OpenAgentServiceAccess(errorText)) << vq::wideToUtf8(errorText);
        frame = new tray::CHiddenFrame(app, TICK_MS);
        ASSERT_TRUE(frame->Create(nullptr, L"hidden frame")) << os::GetLastError();
        app.m_pMainWnd = frame;
        alerts = std::make_unique<tray::FrameAlerts>(app, *frame);
        frame->SetDialogs(alerts.get());
    }

    void TearDown() override {
        pumpMessages();
        app.m_pMainWnd = nullptr;
        if (frame != nullptr) frame->DestroyWindow();
        os::useHostClock();
        os::AfxSetResourceHandle(nullptr);
    }

    testsupport::TestMachine& machine() { return log.machine(); }
    // Runs the thread's loop, with the dialogs' key filter, over everything queued now and whatever
    // that queues.
    void pumpMessages() { app.runQueued(); }
    // Dispatches what is queued now and whatever that queues, without the application's loop: a
    // timer's message comes only while nothing is posted.
    static void dispatchWaiting() {
        os::MSG message{};
        while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessageW(&message);
    }
    // The frame's timers come due `count` times, `milliseconds` apart; each tick's messages are taken
    // as they come.
    void tick(int count, os::DWORD milliseconds = TICK_MS) {
        for (int i = 0; i < count; ++i) {
            os::advanceManualClock(milliseconds);
            dispatchWaiting();
        }
        pumpMessages();
    }

    // An update dialog made and opened over `parent` as the tray opens it, kept in `slot` (the
    // application's place for that dialog); null when its window could not open.
    template <class Dialog>
    Dialog* openUpdateDialog(Dialog*& slot, os::CWnd* parent) {
        slot = new Dialog(app);
        return slot->Open(parent) ? slot : nullptr;
    }

    TrayLogLines log;
    testsupport::InstalledAgent agent;
    SampleTexts texts;
    PumpingApp app;
    tray::CHiddenFrame* frame = nullptr;
    std::unique_ptr<tray::FrameAlerts> alerts;
};

}  // namespace traytest
