#pragma once
// The agent-state alerts and the notification toast in the test's process: the real pages and
// templates of the product's shared library, the English texts, the application object with its
// lists, the frame's handlers over a frame without a window, and the agent stand-in that reports the
// commands the dialogs send. The test's thread runs the dialogs; runQueued pumps it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tray/foundation/SampleTexts.h"
#include "tray/models/TrayLogLines.h"
#include "dialogs/CHarbinalDlg.h"
#include "frame-alerts/FrameAlerts.h"
#include "frame/HiddenFrame.h"
#include "tray/dialogs/PumpingApp.h"
#include "app/TrayApp.h"
#include "base/HtmlDialogEntry.h"
#include "os/Resources.h"
#include "os/TestClock.h"
#include "os/Windows.h"
#include "os/WindowsTesting.h"
#include "support/AgentProcess.h"

namespace agentstatetest {

using Json = nlohmann::json;

class AgentStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        os::useManualClock(0);
        library = os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str());
        ASSERT_NE(library, nullptr) << os::GetLastError();
        os::AfxSetResourceHandle(library);
        ASSERT_TRUE(mainWindow.CreateEx(0, nullptr, L"frame", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        app.m_pMainWnd = &mainWindow;
        app.agentServiceControl.canControl = true;
        ASSERT_TRUE(app.commandChannel.initialize());
        app.commandChannel.setClientId(1);
        app.commandChannel.setAccessLevel(2);
    }

    void TearDown() override {
        app.m_pMainWnd = nullptr;
        mainWindow.DestroyWindow();
        os::AfxSetResourceHandle(nullptr);
        os::FreeLibrary(library);
        os::useHostClock();
    }

    static std::string machineRoot() { return std::getenv("OSLAYER_ROOT"); }

    // Runs the thread's loop over everything queued now and whatever that queues.
    void runQueued() { app.runQueued(); }
    // Moves the clock on and handles what came due: the loop ends before it would take a timer, so
    // the timers' messages are taken here, then whatever they queued.
    void advance(os::DWORD milliseconds) {
        os::advanceManualClock(milliseconds);
        pump();
    }
    // Handles what is queued without asking the loop to end first: a message box a handler opens
    // would end at once on a pending quit.
    void pump() {
        os::MSG message{};
        while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessageW(&message);
        runQueued();
    }

    // The next command the agent received: its class and its fields.
    std::pair<std::string, Json> nextCommand() {
        const auto command = agent.nextEvent("command");
        if (!command) return {"no command", nullptr};
        return {(*command)["name"].is_string() ? (*command)["name"].get<std::string>() : "", (*command)["fields"]};
    }
    // What the dialogs sent before now: a marker command goes last and everything up to it comes back.
    std::vector<std::pair<std::string, Json>> commandsSoFar() {
        EXPECT_TRUE(app.SendCheckForUpdateCmd());
        std::vector<std::pair<std::string, Json>> sent;
        for (auto command = nextCommand(); command.first != "UICheckForUpdateXCmdMsgStruct"; command = nextCommand()) {
            if (command.first == "no command") break;
            sent.push_back(command);
        }
        return sent;
    }

    // The person's click on element `id` of the dialog, with the page's inputs as `values`.
    static void click(tray::CHarbinalDlg& dialog, const wchar_t* id,
                      std::vector<os::protocol::DialogInputValue> values = {}) {
        os::protocol::DialogInput in;
        in.window = reinterpret_cast<std::uintptr_t>(dialog.GetSafeHwnd());
        in.node = dialog.GetElement(id).nodeId();
        in.event = "click";
        in.values = std::move(values);
        ASSERT_NE(in.node, 0u) << "no element " << std::string(id, id + std::wcslen(id));
        ASSERT_TRUE(os::detail::deliverHtmlDialogInput(in));
    }
    // Whether the dialog's filter took the key and left the dialog open.
    static void press(tray::CHarbinalDlg& dialog, os::UINT message, os::WPARAM key) {
        os::MSG msg{};
        msg.hwnd = dialog.GetSafeHwnd();
        msg.message = message;
        msg.wParam = key;
        EXPECT_TRUE(dialog.PreTranslateMessage(&msg));
    }


    traytest::TrayLogLines log;
    traytest::SampleTexts texts;
    testsupport::AgentProcess agent{AGENT_PROGRAM};
    traytest::PumpingApp app;
    os::CWnd mainWindow;
    tray::CHiddenFrame frame{app};
    tray::FrameAlerts alerts{app, frame};
    os::HMODULE library = nullptr;
};

}  // namespace agentstatetest
