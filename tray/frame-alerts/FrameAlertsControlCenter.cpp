/*
 * Raises or creates the control centre and keeps an open one in step with the agent, the
 * configuration, the language and the lists asked of the agent. Each handler reads
 * app_.controlCenter and does nothing, or returns its default, when it is null. ShowAgentChanging
 * marks a start or stop as under way, StartingTimedOut counts calls while a start lasts, and
 * OnAgentStatusChanged settles the state to running or stopped and resets that count.
 */
#include "frame-alerts/FrameAlerts.h"

#include <string>

#include "control-center/AgentStopCleanup.h"
#include "control-center/CControlCenterDlg.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr std::uint32_t MSG_SHUTDOWN_NOT_SENT = 0x70074;
// A start the agent has not finished after this many agent checks (three minutes) counts as failed.
constexpr int STARTING_TICKS = 90;
// The agent's own name, the caption of the box of a shutdown not sent.
constexpr os::UINT STRING_AGENT_NAME = 171;

}  // namespace

void FrameAlerts::OpenControlCenter() {
    if (CControlCenterDlg* open = app_.controlCenter) {
        // Minimized and shown normally again, it comes forward.
        open->ShowWindow(os::SW_MINIMIZE);
        open->ShowWindow(os::SW_RESTORE);
    } else {
        auto* dialog = new CControlCenterDlg(app_, &frame_);
        // A window that cannot be made ends here, with nothing raised.
        if (!dialog->OpenWindow(CONTROL_CENTER_TEMPLATE, &frame_)) return;
    }
    // The slot is read again, not the new pointer, so nothing is raised while it stays empty.
    if (app_.controlCenter != nullptr) app_.controlCenter->SetForegroundWindow();
}

void FrameAlerts::OnRefreshPage(os::LPARAM page) {
    CControlCenterDlg* open = app_.controlCenter;
    if (open == nullptr || open->page != page) return;
    // These two pages only push the dialog's data into their controls; every other page is rebuilt
    // and loaded again.
    if (page == PAGE_STATUS_VIEW || page == PAGE_OPTIONS_VIEW) {
        open->UpdateData(os::FALSE);
        return;
    }
    // The page's load fills it from the new markup.
    open->BuildPageTable(false);
    open->ReloadPage();
}

void FrameAlerts::OnAgentStatusChanged() {
    if (CControlCenterDlg* open = app_.controlCenter) {
        open->agentState = app_.agentState != 0 ? AGENT_RUNNING : AGENT_STOPPED;
        // A later start counts its ticks from zero.
        open->startingTicks = 0;
        open->BuildPageTable(true);
        open->UpdateAgentStatus(true);
        open->ReloadPage();
    }
}

bool FrameAlerts::StartingTimedOut() {
    CControlCenterDlg* open = app_.controlCenter;
    if (open == nullptr || open->agentState != AGENT_STARTING) return false;
    // Each call during a start adds one tick: calls 1 to 90 return false, the 91st returns true
    // and starts the count again.
    if (++open->startingTicks <= STARTING_TICKS) return false;
    open->startingTicks = 0;
    return true;
}

void FrameAlerts::RebuildControlCenterPage() {
    if (CControlCenterDlg* open = app_.controlCenter) open->BuildPageTable(true);
}

bool FrameAlerts::ConfirmInControlCenter(const std::wstring& question) {
    CControlCenterDlg* open = app_.controlCenter;
    if (open == nullptr) return true;
    const int answer = open->ShowMessageBox(question, os::MB_YESNO | os::MB_ICONINFORMATION, true);
    // No open centre, or a box already showing there, counts as yes, so the caller goes on.
    return answer == os::IDYES || answer == CHarbinalDlg::MESSAGE_BOX_ALREADY_OPEN;
}

void FrameAlerts::ShowAgentChanging(bool starting) {
    if (CControlCenterDlg* open = app_.controlCenter) {
        open->agentState = starting ? AGENT_STARTING : AGENT_STOPPING;
        open->UpdateAgentStatus(true);
    }
}

void FrameAlerts::OnConfigVersionChanged() {
    if (CControlCenterDlg* open = app_.controlCenter) open->UpdateAgentStatus(false);
}

void FrameAlerts::OnRequestShownList(os::LPARAM pages) {
    CControlCenterDlg* open = app_.controlCenter;
    // pages is a bit set; only the bit of the shown page matters, and pages with no agent list
    // fall to default.
    if (open == nullptr || (pages & pageBit(open->page)) == 0) return;
    switch (open->page) {
    case PAGE_QUARANTINED_VIEW: app_.lists.quarantineList.RequestFromAgent(); break;
    case PAGE_ALLOWED_VIEW: app_.lists.allowedList.RequestFromAgent(); break;
    case PAGE_MONITORED_VIEW: app_.lists.processList.RequestFromAgent(); break;
    default: break;
    }
}

void FrameAlerts::OnLanguageChanged() {
    if (CControlCenterDlg* open = app_.controlCenter) {
        open->UpdateAgentStatus(false);
        open->BuildPageTable(false);
        open->ReloadPage();
    }
}

void FrameAlerts::ShowShutdownNotSent() {
    os::MessageBoxW(nullptr, loadMessageText(MSG_SHUTDOWN_NOT_SENT).c_str(),
                    CControlCenterDlg::SharedString(STRING_AGENT_NAME).c_str(), os::MB_ICONERROR);
}

void FrameAlerts::OnStopAgent() {
    // Only a stop request that was sent shows the centre as stopping.
    if (!requestAgentStop(app_)) {
        ShowShutdownNotSent();
        return;
    }
    ShowAgentChanging(false);
}

void FrameAlerts::OnHelp() { app_.ShowHelp(); }

}  // namespace tray
