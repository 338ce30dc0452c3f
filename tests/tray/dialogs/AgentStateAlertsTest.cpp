// The agent-state alerts as the frame opens them and the person answers them: restart now or
// later, shut the agent down (an administrator only) or close, and the removal alert whose box,
// read on every close, turns such alerts off.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tray/dialogs/AgentStateTesting.h"
#include "dialogs/CRebootDlg.h"
#include "dialogs/CRemovalInProgressDlg.h"
#include "dialogs/CShutdownDetectedDlg.h"
#include "tray/dialogs/DesktopBoxAnswerer.h"
#include "os/Registry.h"
#include "os/Shutdown.h"
#include "support/ShutdownDigestSetting.h"

namespace agentstatetest {
namespace {

using Commands = std::vector<std::pair<std::string, Json>>;

// The fixture's alerts are raised through the frame's handlers and take effect only once runQueued
// or pump handles the thread's queue; these helpers read back what an alert shows and what the
// machine and user settings hold after it closes.
class AgentStateAlertsTest : public AgentStateFixture {
protected:
    // The inner text of the page element with the given id, as the person sees it on the page.
    std::wstring text(tray::CHarbinalDlg* dialog, const wchar_t* id) { return dialog->GetElement(id).innerText(); }
    // Reads the window caption into a zeroed 128-character buffer, so a longer title comes back
    // cut to fit.
    std::wstring title(tray::CHarbinalDlg* dialog) {
        wchar_t buffer[128] = {};
        os::GetWindowTextW(dialog->GetSafeHwnd(), buffer, 128);
        return buffer;
    }
    // The machine's record of the restarts asked of it.
    std::string restartsAsked() const {
        // The record sits under the machine root taken from OSLAYER_ROOT; an absent file reads as
        // empty, which the tests compare with "" to mean no restart was asked.
        std::ifstream file(machineRoot() + "/" + os::SHUTDOWN_REQUESTS_FILE);
        std::ostringstream lines;
        lines << file.rdbuf();
        return lines.str();
    }
    // Pumps after raising the alert so it actually opens; returns the application's slot, null
    // when the setting kept the alert closed.
    tray::CRemovalInProgressDlg* openRemovalAlert() {
        alerts.OnRemovalInProgress();
        runQueued();
        return app.removalInProgressDialog;
    }
    // The user's stored ShowMalwareRemovalInProgress; -1 when none is stored.
    long storedRemovalSetting() {
        vq::UiSettings stored;
        // Seeds the field with 7 before loading: when nothing is stored, loadUserFlags leaves it
        // at 7, which reads back as -1, while a stored 0 or 1 comes back as itself.
        stored.ShowMalwareRemovalInProgress = 7;
        stored.loadUserFlags();
        return stored.ShowMalwareRemovalInProgress == 7 ? -1 : static_cast<long>(stored.ShowMalwareRemovalInProgress);
    }
};

// The removal alert is opened first so the restart alert can be seen closing it; the second
// OnRebootRequired must keep the same object in the slot.
TEST_F(AgentStateAlertsTest, TheRestartAlertOpensOnceClosesTheRemovalAlertAndShowsItsTexts) {
    tray::CRemovalInProgressDlg* removal = openRemovalAlert();
    ASSERT_NE(removal, nullptr);
    alerts.OnRebootRequired();
    runQueued();
    EXPECT_EQ(app.removalInProgressDialog, nullptr) << "the removal alert closed";
    tray::CRebootDlg* reboot = app.rebootDialog;
    ASSERT_NE(reboot, nullptr);
    alerts.OnRebootRequired();
    runQueued();
    EXPECT_EQ(app.rebootDialog, reboot) << "a second message only brings it forward";
    EXPECT_EQ(title(reboot), L"Restart needed");
    EXPECT_EQ(text(reboot, L"Subtitle"), L"The removal is not finished yet");
    EXPECT_EQ(text(reboot, L"Description1"), L"A threat could only be partly removed while Windows is running.");
    EXPECT_EQ(text(reboot, L"Description2"), L"Please restart your computer to finish the removal.");
    EXPECT_TRUE(reboot->GetElement(L"RebootNow")) << "the buttons are on the page";
    EXPECT_TRUE(reboot->GetElement(L"RemindLater"));
    // press expects the filter to take each key, so none of these may close the alert; only its
    // buttons do.
    press(*reboot, os::WM_KEYDOWN, os::VK_ESCAPE);
    press(*reboot, os::WM_KEYDOWN, os::VK_RETURN);
    press(*reboot, os::WM_SYSKEYDOWN, os::VK_F4);
    runQueued();
    EXPECT_EQ(app.rebootDialog, reboot) << "Esc, Enter and Alt+F4 leave it open";
    // Closing through a button leaves no alert window behind for TearDown.
    click(*reboot, L"RemindLater");
    runQueued();
}

TEST_F(AgentStateAlertsTest, RestartNowAndRemindLaterTellTheAgentAndClose) {
    struct Case {
        const char* what;
        const wchar_t* button;
        std::string command;
        std::uint32_t removalAfterwards;
    };
    // Restart now leaves the removal marked (1) and remind later clears it (0); each button sends
    // exactly one command with no fields.
    const Case cases[] = {
        {"restart now", L"RebootNow", "UIRebootXCmdMsgStruct", 1},
        {"remind me later", L"RemindLater", "UIRebootLaterXCmdMsgStruct", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Marked again at the start of each case, since the remind-later case clears it.
        app.removalInProgress = 1;
        alerts.OnRebootRequired();
        runQueued();
        ASSERT_NE(app.rebootDialog, nullptr);
        click(*app.rebootDialog, c.button);
        runQueued();
        EXPECT_EQ(app.rebootDialog, nullptr);
        EXPECT_EQ(app.removalInProgress, c.removalAfterwards);
        // commandsSoFar collects everything before its marker command, so this also proves no
        // other command was sent.
        EXPECT_EQ(commandsSoFar(), (Commands{{c.command, Json::array()}}));
    }
    // With the agent registered the tray only sends the command and never asks the machine to
    // restart.
    EXPECT_EQ(restartsAsked(), "") << "the agent restarts the computer";
}

TEST_F(AgentStateAlertsTest, WithoutTheAgentRestartNowRestartsTheComputerAndRemindLaterOnlyLogs) {
    // Client id 0 leaves the channel unregistered, so each send is dropped with a log line instead
    // of reaching the agent.
    app.commandChannel.setClientId(0);
    app.removalInProgress = 1;
    alerts.OnRebootRequired();
    runQueued();
    click(*app.rebootDialog, L"RemindLater");
    runQueued();
    // The mark is cleared even though the remind-later command was dropped.
    EXPECT_EQ(app.removalInProgress, 0u) << "cleared all the same";
    EXPECT_EQ(restartsAsked(), "");
    alerts.OnRebootRequired();
    runQueued();
    click(*app.rebootDialog, L"RebootNow");
    runQueued();
    EXPECT_EQ(app.rebootDialog, nullptr);
    // Only the first nine characters, the record's leading code and its space, are compared; the
    // whole record is printed on failure.
    EXPECT_EQ(restartsAsked().substr(0, 9), "00000006 ") << "a forced restart: " << restartsAsked();
    // Remind later logs both the channel's drop and the dialog's failure; restart now logs only
    // the drop before the tray asks the machine itself.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Attempt to send reboot later command while unregistered - dropped!",
                                                     "RebootDlg: Failed to send UI_REBOOT_LATER_CLICKED command.",
                                                     "Attempt to send reboot command while unregistered - dropped!"}));
}

TEST_F(AgentStateAlertsTest, TheShutdownAlertNamesTheProductAndShutsTheAgentDownForAnAdministrator) {
    agent.request({{"op", "set-shutdown-password"}, {"password", "letmein"}});
    testsupport::storeShutdownDigest("letmein");
    alerts.OnShutdownDetected();
    runQueued();
    tray::CShutdownDetectedDlg* alert = app.shutdownDetectedDialog;
    ASSERT_NE(alert, nullptr);
    // A second detection, even without pumping, leaves the open alert in its slot.
    alerts.OnShutdownDetected();
    EXPECT_EQ(app.shutdownDetectedDialog, alert);
    EXPECT_EQ(title(alert), L"Protection service stopped");
    EXPECT_EQ(text(alert, L"Description1"), L"The protection service of KWZ TPN stopped unexpectedly.");
    EXPECT_EQ(text(alert, L"Description2"), L"Your computer is not protected until the service runs again.");
    click(*alert, L"Shutdown");
    runQueued();
    EXPECT_EQ(app.shutdownDetectedDialog, nullptr);
    const auto command = agent.nextEvent("command");
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["name"], "ShutdownXCmdMsgStruct");
    EXPECT_EQ((*command)["passwordOk"], true) << command->dump();
}

TEST_F(AgentStateAlertsTest, AnOrdinaryUsersShutdownIsRefusedAndTheAlertStaysOpen) {
    testsupport::storeShutdownDigest("letmein");
    // The digest is stored as in the administrator case, so the refusal here comes from the
    // service control check alone.
    app.agentServiceControl.canControl = false;
    alerts.OnShutdownDetected();
    runQueued();
    tray::CShutdownDetectedDlg* alert = app.shutdownDetectedDialog;
    ASSERT_NE(alert, nullptr);
    {
        // The box blocks the click on this thread, so the answerer's own thread presses ok; pump
        // is used instead of runQueued for the reason the fixture gives.
        traytest::DesktopBoxAnswerer answerer(machineRoot(), "ok");
        click(*alert, L"Shutdown");
        pump();
        // box() joins the answerer's thread; ending the scope here means every box was answered
        // before the alert's state is checked.
        const Json box = answerer.box();
        EXPECT_EQ(box["text"], "Only an administrator can stop the protection service.");
        EXPECT_EQ(box["icon"], "warning");
    }
    EXPECT_EQ(app.shutdownDetectedDialog, alert);
    EXPECT_EQ(commandsSoFar(), Commands{}) << "nothing reached the agent";
    // After a refusal, Close is what takes the alert down.
    click(*alert, L"Close");
    runQueued();
    EXPECT_EQ(app.shutdownDetectedDialog, nullptr);
}

TEST_F(AgentStateAlertsTest, AShutdownThatCannotBeSentIsExplainedAndTheAlertCloses) {
    // Unlike the tests above, no digest is stored here, so the shutdown cannot be sent: the box
    // explains it and the alert closes anyway.
    alerts.OnShutdownDetected();
    runQueued();
    ASSERT_NE(app.shutdownDetectedDialog, nullptr);
    {
        traytest::DesktopBoxAnswerer answerer(machineRoot(), "ok");
        click(*app.shutdownDetectedDialog, L"Shutdown");
        pump();
        EXPECT_EQ(answerer.box()["text"], "The command to stop the protection service could not be sent.");
    }
    EXPECT_EQ(app.shutdownDetectedDialog, nullptr);
    EXPECT_EQ(commandsSoFar(), Commands{}) << "without the protected digest nothing is sent";
}

TEST_F(AgentStateAlertsTest, TheRemovalAlertOpensOnlyWhileItsSettingIsOnAndMarksTheRemoval) {
    // With the setting at 0 the handler opens nothing and marks no removal; with 1 it opens once,
    // marks the removal, and a further call returns the same alert.
    app.uiSettings.ShowMalwareRemovalInProgress = 0;
    EXPECT_EQ(openRemovalAlert(), nullptr);
    EXPECT_EQ(app.removalInProgress, 0u);
    app.uiSettings.ShowMalwareRemovalInProgress = 1;
    tray::CRemovalInProgressDlg* alert = openRemovalAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(app.removalInProgress, 1u);
    EXPECT_EQ(openRemovalAlert(), alert);
    EXPECT_EQ(title(alert), L"Removing a threat");
    EXPECT_EQ(text(alert, L"Description"), L"Please wait while the threat is removed from your computer.");
    EXPECT_EQ(text(alert, L"dont_show_label"), L"Do not show this message again");

    // The tray's restart-still-needed message closes the removal alert and clears the mark.
    alerts.OnRebootStillNeeded();
    runQueued();
    EXPECT_EQ(app.removalInProgressDialog, nullptr);
    EXPECT_EQ(app.removalInProgress, 0u);
}

// Every way of closing reads the box; a ticked box turns the alerts off in memory and in the registry.
TEST_F(AgentStateAlertsTest, EveryCloseSavesATickedBox) {
    struct Case {
        const char* what;
        std::function<void(tray::CRemovalInProgressDlg&)> close;
    };
    // Four ways the person closes the alert, and one where the tray closes it.
    const Case cases[] = {
        {"the Close button", [](tray::CRemovalInProgressDlg& d) { click(d, L"Close"); }},
        {"Enter", [](tray::CRemovalInProgressDlg& d) { press(d, os::WM_KEYDOWN, os::VK_RETURN); }},
        {"Esc", [](tray::CRemovalInProgressDlg& d) { press(d, os::WM_KEYDOWN, os::VK_ESCAPE); }},
        {"Alt+F4", [](tray::CRemovalInProgressDlg& d) { press(d, os::WM_SYSKEYDOWN, os::VK_F4); }},
        {"the tray, when a restart is still needed", [this](tray::CRemovalInProgressDlg&) { alerts.OnRebootStillNeeded(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the alerts on both in memory and in the stored flags, so the 0
        // read back afterwards can only come from this close.
        app.uiSettings.ShowMalwareRemovalInProgress = 1;
        ASSERT_EQ(app.uiSettings.saveUserFlags(), 0u);
        tray::CRemovalInProgressDlg* alert = openRemovalAlert();
        ASSERT_NE(alert, nullptr);
        alert->GetElement(L"dont_show").setChecked(true);
        c.close(*alert);
        alert->RequestClose();  // a second close reads nothing again
        runQueued();
        EXPECT_EQ(app.removalInProgressDialog, nullptr);
        EXPECT_EQ(app.uiSettings.ShowMalwareRemovalInProgress, 0u);
        // 0 rather than -1 shows the close stored a value, not just changed the one in memory.
        EXPECT_EQ(storedRemovalSetting(), 0);
    }
}

// The options page may turn the alerts off while one is open; an unticked box leaves that alone.
TEST_F(AgentStateAlertsTest, AnUntickedBoxNeverTurnsTheAlertsBackOn) {
    tray::CRemovalInProgressDlg* alert = openRemovalAlert();
    ASSERT_NE(alert, nullptr);
    // Turned off and saved while the alert is open, as the options page would; the box stays
    // unticked.
    app.uiSettings.ShowMalwareRemovalInProgress = 0;
    ASSERT_EQ(app.uiSettings.saveUserFlags(), 0u);
    click(*alert, L"Close");
    runQueued();
    EXPECT_EQ(app.removalInProgressDialog, nullptr);
    EXPECT_EQ(app.uiSettings.ShowMalwareRemovalInProgress, 0u);
    EXPECT_EQ(storedRemovalSetting(), 0);
}

TEST_F(AgentStateAlertsTest, AnAlertWhoseWindowCannotBeMadeLeavesItsSlotEmpty) {
    // One failure for each of the three alerts raised below.
    os::failNextWindowCreations(3);
    alerts.OnRebootRequired();
    alerts.OnShutdownDetected();
    alerts.OnRemovalInProgress();
    EXPECT_EQ(app.rebootDialog, nullptr);
    EXPECT_EQ(app.shutdownDetectedDialog, nullptr);
    EXPECT_EQ(app.removalInProgressDialog, nullptr);
    // The removal is marked only when its alert window exists.
    EXPECT_EQ(app.removalInProgress, 0u) << "no alert, no removal marked";
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    // The lines must come in the order the alerts were raised, each starting with its own template
    // id; rfind at position 0 returns 0 only for such a prefix.
    for (const auto& [line, templateId] : {std::pair{lines[0], tray::CRebootDlg::TEMPLATE_ID},
                                           std::pair{lines[1], tray::CShutdownDetectedDlg::TEMPLATE_ID},
                                           std::pair{lines[2], tray::CRemovalInProgressDlg::TEMPLATE_ID}})
        EXPECT_EQ(line.rfind("Line=220. The window of dialog template " + std::to_string(templateId) +
                                 " could not be created",
                             0),
                  0u)
            << line;
}

}  // namespace
}  // namespace agentstatetest
