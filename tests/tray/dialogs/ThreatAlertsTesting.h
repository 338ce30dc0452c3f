#pragma once
// The threat alerts as the hidden frame opens them, on real dialog windows of the test's thread: a
// machine with its session desktop, the product's pages and texts, the application object
// registered with the agent stand-in (which reports every command it gets), and the frame's
// dialog work over a frame that is never shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/foundation/SampleTexts.h"
#include "tray/models/TrayLogLines.h"
#include "dialogs/CMalwareDetectedDlg.h"
#include "dialogs/CMalwareRemovedDlg.h"
#include "dialogs/CSaveYourWorkDlg.h"
#include "frame-alerts/FrameAlerts.h"
#include "tray/dialogs/HarbinalTesting.h"
#include "frame/HiddenFrame.h"
#include "tray/dialogs/PumpingApp.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"
#include "base/HtmlDialogEntry.h"
#include "os/Resources.h"
#include "support/AgentProcess.h"
#include "support/TestMachine.h"

namespace threattest {

using Json = nlohmann::json;

// A detection as the dispatcher builds it.
inline std::unique_ptr<tray::DetectedThreat> detection(std::uint64_t nodeId, const std::wstring& name = L"Trojan.Dropper") {
    auto threat = std::make_unique<tray::DetectedThreat>();
    threat->nodeId = nodeId;
    threat->fileName = L"invoice_viewer.exe";
    threat->folder = L"c:\\documents and settings\\alice\\local settings\\temp";
    threat->threatName = name.empty() ? tray::loadMessageText(0x70035) : name;
    threat->threatNameKnown = name.empty() ? 0 : 1;
    threat->threatType = L"Trojan";
    threat->description = L"Downloads and installs further programs without asking.";
    threat->severity = 3;
    return threat;
}

class ThreatAlertsFixture : public ::testing::Test {
protected:
    ThreatAlertsFixture() { app.userName = L"Eve"; }

    void SetUp() override {
        library = os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str());
        ASSERT_NE(library, nullptr) << os::GetLastError();
        os::AfxSetResourceHandle(library);
        ASSERT_TRUE(frame.CreateEx(0, nullptr, L"frame", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        app.m_pMainWnd = &frame;
        // The dialogs ask the frame for the next detection; its handler takes it.
        frame.onThreatDetected = [this] { alerts.OnMalwareDetected(); };
        ASSERT_TRUE(app.commandChannel.initialize());
        app.commandChannel.setClientId(1);
        app.commandChannel.setAccessLevel(2);
        app.uiSettings.AutoRemoveMalware = 0;
        app.uiSettings.ShowSaveYourDocuments = 0;
        app.uiSettings.AutoSubmissions = 0;
        app.uiSettings.ShowMalwareRemoved = 1;
    }

    void TearDown() override {
        // Whatever a test left open goes before the frame and the library; detections still
        // waiting are not shown.
        frame.onThreatDetected = nullptr;
        runQueued();
        if (app.detectionDialog != nullptr) app.detectionDialog->RequestClose();
        app.lists.quarantineList.RemoveAll();
        app.lists.removedList.RemoveAll();
        runQueued();
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        os::AfxSetResourceHandle(nullptr);
        os::FreeLibrary(library);
        if (bare != nullptr) os::FreeLibrary(bare);
    }

    // Runs the thread's loop over everything queued now and whatever that queues.
    void runQueued() { app.runQueued(); }

    // A detection reaches the frame as the reader hands it over.
    void detect(std::unique_ptr<tray::DetectedThreat> threat) {
        ASSERT_EQ(app.lists.detectedThreats.Offer(std::move(threat)), tray::DetectedThreatQueue::Admission::Queued);
        alerts.OnMalwareDetected();
        runQueued();
    }

    // The desktop's event for element `id` of the dialog's page, with the check boxes' states as the
    // person left them.
    static bool act(tray::CHarbinalDlg& dialog, const wchar_t* id, const char* event, unsigned key = 0,
                    const std::vector<std::pair<const wchar_t*, bool>>& ticks = {}) {
        os::protocol::DialogInput input;
        input.window = reinterpret_cast<std::uintptr_t>(dialog.GetSafeHwnd());
        input.node = dialog.GetElement(id).nodeId();
        input.event = event;
        input.key = key;
        for (const auto& tick : ticks) {
            os::protocol::DialogInputValue value;
            value.node = dialog.GetElement(tick.first).nodeId();
            value.value = "on";
            value.checked = tick.second;
            input.values.push_back(value);
        }
        return input.node != 0 && os::detail::deliverHtmlDialogInput(input);
    }

    // The next command the agent got: its class and its fields in wire order.
    std::pair<std::string, Json> nextCommand() {
        const auto command = agent.nextEvent("command");
        if (!command) return {"no command", nullptr};
        return {(*command)["name"].is_string() ? (*command)["name"].get<std::string>() : "", (*command)["fields"]};
    }
    // Nothing was sent since the last command read: the next one is this marker.
    void expectNothingSentBefore(std::uint64_t markerNode) {
        ASSERT_TRUE(app.SendProcessDetectedNodeCmd(markerNode, 0, 0));
        EXPECT_EQ(nextCommand(), std::make_pair(std::string(DETECTED_NODE_COMMAND), Json::array({0, markerNode, 0})));
    }

    // The shared library without its dialog templates: no alert's window can be made.
    void loseTheTemplates() {
        const std::string folder = "drive_c/Program Files/Bare/PanelShared.dll";
        machine.createFolder(folder + "/html");
        bare = os::LoadLibraryW(L"C:\\Program Files\\Bare\\PanelShared.dll");
        ASSERT_NE(bare, nullptr) << os::GetLastError();
        os::AfxSetResourceHandle(bare);
    }

    static constexpr const char* DETECTED_NODE_COMMAND = "UIProcessDetectedNodeXCmdMsgStruct";


    // The tray log of the user Eve, in the test's machine.
    traytest::TrayLogLines log;
    testsupport::TestMachine& machine = log.machine();
    traytest::SampleTexts texts;
    traytest::PumpingApp app;
    harbinaltest::RecordingFrame frame;
    os::HMODULE library = nullptr;
    os::HMODULE bare = nullptr;
    testsupport::AgentProcess agent{AGENT_PROGRAM};
    // The frame the handlers belong to; its window is never made, so what they post it goes nowhere.
    tray::CHiddenFrame hidden{app};
    tray::FrameAlerts alerts{app, hidden};
};

}  // namespace threattest
