#pragma once
// The trusted-change alert, the support form and the frame's handlers that open them and web links,
// in the test's process: the application object over the sample libraries, the frame's dialog work,
// the agent stand-in (started when a test needs it) that reports the commands the dialogs send, and
// the session's desktop, where the windows, boxes and links show.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/foundation/SampleTexts.h"
#include "tray/models/TrayLogLines.h"
#include "dialogs/CTrustedChangedDlg.h"
#include "frame-alerts/FrameAlerts.h"
#include "frame/HiddenFrame.h"
#include "tray/dialogs/AgentForDialogs.h"
#include "tray/dialogs/PumpingApp.h"
#include "app/TrayApp.h"
#include "base/HtmlDialogEntry.h"
#include "machine-core/DesktopClient.h"
#include "os/Errors.h"
#include "os/Resources.h"
#include "support/WaitUntil.h"

namespace trustedtest {

using Json = nlohmann::json;

inline std::string machineRoot() { return std::getenv("OSLAYER_ROOT"); }

// A window of the test's thread that carries out the test's steps, one timer tick at a time, while
// the thread waits in a modal loop or a box: each step runs until it says it is done.
class StepWindow : public os::CWnd {
public:
    std::deque<std::function<bool()>> steps;

    void Start() { SetTimer(TIMER, 10); }

protected:
    const os::MessageMap* GetMessageMap() const override {
        static const os::MessageMapEntry entries[] = {os::onTimer<&StepWindow::OnStep>()};
        static const os::MessageMap map(CWnd::GetMessageMap(), entries);
        return &map;
    }

private:
    static constexpr os::UINT_PTR TIMER = 7;
    void OnStep(os::UINT_PTR) {
        if (running_) return;  // a step waiting in a box of its own
        running_ = true;
        while (!steps.empty() && steps.front()()) steps.pop_front();
        running_ = false;
        if (steps.empty()) KillTimer(TIMER);
    }
    bool running_ = false;
};

class TrustedAlertsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        library = os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str());
        ASSERT_NE(library, nullptr) << os::GetLastError();
        app.sharedResources.reset(os::LoadLibraryW((traytest::sampleResources() + L"\\PanelShared.dll").c_str()));
        os::AfxSetResourceHandle(library);
        ASSERT_TRUE(steps.CreateEx(0, nullptr, L"steps", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        app.m_pMainWnd = &steps;
    }

    void TearDown() override {
        app.m_pMainWnd = nullptr;
        steps.DestroyWindow();
        os::AfxSetResourceHandle(nullptr);
        os::FreeLibrary(library);
    }

    // The agent stand-in runs and the tray holds a client id with primary access.
    void registerWithAgent() { agent.registerWith(app.commandChannel); }
    // The next command the agent got: its class name, then its fields in wire order.
    Json nextCommand() { return agent.nextCommand(); }

    Json desktopState() {
        os::detail::DesktopClient desktop(machineRoot(), 1);
        return Json::parse(desktop.state());
    }
    Json act(const Json& action) {
        os::detail::DesktopClient desktop(machineRoot(), 1);
        return Json::parse(desktop.act(action.dump()));
    }
    // The boxes on the desktop now.
    Json boxes() { return desktopState()["boxes"]; }
    bool answerBox(const Json& box, const std::string& button = "ok") {
        return act({{"action", "box.answer"}, {"box", box["id"]}, {"button", button}}) == Json{{"ok", true}};
    }

    // The shown windows of this process with the given title, as the desktop lists them.
    std::vector<os::HWND> shownWindows(const std::string& title) {
        std::vector<os::HWND> found;
        const Json state = desktopState();
        for (const Json& window : state["windows"]) {
            if (window["title"] != title || window["visible"] != true) continue;
            const auto handle = os::protocol::readWindowText(window["id"].get<std::string>());
            if (!handle) continue;
            const auto shown = reinterpret_cast<os::HWND>(static_cast<std::uintptr_t>(*handle));
            // Windows of this process only: they have their framework object here.
            if (os::CWnd::FromHandle(shown) != nullptr) found.push_back(shown);
        }
        return found;
    }

    // The desktop's input for element `id` of the dialog's page, with values typed into elements.
    static os::protocol::DialogInput input(os::CDHtmlDialog& dialog, const wchar_t* id, const char* event,
                                           unsigned key = 0,
                                           const std::vector<std::pair<const wchar_t*, std::string>>& typed = {}) {
        os::protocol::DialogInput in;
        in.window = reinterpret_cast<std::uintptr_t>(dialog.GetSafeHwnd());
        in.node = dialog.GetElement(id).nodeId();
        in.event = event;
        in.key = key;
        for (const auto& [element, value] : typed) {
            os::protocol::DialogInputValue given;
            given.node = dialog.GetElement(element).nodeId();
            given.value = value;
            in.values.push_back(given);
        }
        return in;
    }

    // Runs the thread's loop over everything queued now and whatever that queues.
    void runQueued() { app.runQueued(); }

    // Handles the thread's messages as the application's loop does until `done`; false when it never
    // came. Unlike runQueued it leaves no quit message behind, which would end a box shown meanwhile.
    bool pumpUntil(const std::function<bool()>& done) {
        return testsupport::waitUntil([&] {
            os::MSG message{};
            while (os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) {
                if (!app.PreTranslateMessage(&message)) os::DispatchMessageW(&message);
            }
            return done();
        });
    }


    traytest::TrayLogLines log;
    traytest::SampleTexts texts;
    traytest::PumpingApp app;
    StepWindow steps;
    tray::CHiddenFrame frame{app};
    tray::FrameAlerts alerts{app, frame};
    traytest::AgentForDialogs agent;
    os::HMODULE library = nullptr;
};

}  // namespace trustedtest
