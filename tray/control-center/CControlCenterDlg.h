#pragma once
// The control centre: the tray program's main window, a modeless HTML dialog with six pages
// (status, quarantined items, allowed items, monitored processes, activity, options). At most one
// lives at a time, in the application's `controlCenter` slot; while it lives it is the navigator the
// dialogs' links switch pages through.
//
// Its work is split by page: this class's own file holds the window, its tabs and its event map;
// ControlCenterPages.cpp the tables and their sorting, ControlCenterCommands.cpp the commands on
// the lists' items, ControlCenterStatus.cpp the status page, the agent's stop and start and the
// message centre, ControlCenterOptions.cpp the options page, the check for updates and help.
// Everything runs on the user-interface thread; a list's lock is held only for one short pass and
// never while a message box is open.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/CHarbinalDlg.h"
#include "control-center/ControlCenterNavigator.h"
#include "Kernel/AgentMessages.h"
#include "models/ProcessItem.h"
#include "models/TrusteeItem.h"

namespace tray {

class CTrayApp;

enum ControlCenterPage : int {
    PAGE_STATUS_VIEW = 0,
    PAGE_QUARANTINED_VIEW = 1,
    PAGE_ALLOWED_VIEW = 2,
    PAGE_MONITORED_VIEW = 3,
    PAGE_OPTIONS_VIEW = 4,
    PAGE_ACTIVITY_VIEW = 5,
};

// The agent as the window shows it.
enum AgentRunState : int {
    AGENT_RUNNING = 0,
    AGENT_STOPPING = 1,
    AGENT_STOPPED = 2,
    AGENT_STARTING = 3,
};

constexpr os::UINT CONTROL_CENTER_TEMPLATE = 103;
// Strings of the shared resource library: the product's name and its research centre's.
constexpr os::UINT STRING_PRODUCT_NAME = 169;
constexpr os::UINT STRING_RESEARCH_NAME = 170;

class CControlCenterDlg : public CHarbinalDlg, public ControlCenterNavigator {
    DECLARE_DYNCREATE(CControlCenterDlg)

public:
    // As its run-time class makes it: the framework's application object, no parent.
    CControlCenterDlg();
    CControlCenterDlg(CTrayApp& app, os::CWnd* parent);
    ~CControlCenterDlg() override;

    // The page resource of a page; 120 for anything else.
    static os::UINT GetPageResourceId(int page);

    os::BOOL OnInitDialog() override;
    void UpdateTitle() override;
    void FillPage(os::CDataExchange* exchange) override;
    int GetDialogWidth() override { return 668; }
    int GetDialogHeight() override { return 431; }
    os::HRESULT OnCancelAction() override;

    // The title, then the shown page's resource loaded again.
    void ReloadPage();
    // The status page's data again, when it is shown.
    void RefreshIfStatusPage();
    // True while the agent runs; otherwise, with `showMessage`, says so in a box.
    bool RequireAgentRunning(bool showMessage);
    // Rebuilds the shown page's markup; with `update` the page is filled again.
    void BuildPageTable(bool update);
    // The three status texts from the agent's state; with `update` the status page is filled again.
    void UpdateAgentStatus(bool update);
    // The agent's state from its service.
    void RefreshAgentState();

    // The tabs (also the navigation links' targets).
    os::HRESULT OnTabStatusClick(os::IHTMLElement* element) override;
    os::HRESULT OnTabQuarantinedClick(os::IHTMLElement* element) override;
    os::HRESULT OnTabAllowedClick(os::IHTMLElement* element) override;
    os::HRESULT OnTabMonitoredClick(os::IHTMLElement* element) override;
    os::HRESULT OnTabActivityClick(os::IHTMLElement* element) override;
    os::HRESULT OnTabOptionsClick(os::IHTMLElement* element) override;
    os::HRESULT OnTabAllowedRefreshClick(os::IHTMLElement* element);
    os::HRESULT OnTabMonitoredRefreshClick(os::IHTMLElement* element);
    os::HRESULT OnItemClick(os::IHTMLElement* element);
    os::HRESULT OnCloseControlCenterClick(os::IHTMLElement* element);

    // The sort commands of the tables' headers.
    os::HRESULT OnSortByLevelClick(os::IHTMLElement* element);
    os::HRESULT OnSortByPidClick(os::IHTMLElement* element);
    os::HRESULT OnSortByFileClick(os::IHTMLElement* element);
    os::HRESULT OnSortByDateClick(os::IHTMLElement* element);
    os::HRESULT OnSortByUserClick(os::IHTMLElement* element);
    os::HRESULT OnSortByEventClick(os::IHTMLElement* element);

    // The commands on the lists' items.
    os::HRESULT OnDestroyClick(os::IHTMLElement* element);
    os::HRESULT OnRestoreClick(os::IHTMLElement* element);
    os::HRESULT OnSubmitQuarantinedClick(os::IHTMLElement* element);
    os::HRESULT OnSubmitAllowedClick(os::IHTMLElement* element);
    os::HRESULT OnAddAllowedClick(os::IHTMLElement* element);
    os::HRESULT OnDeleteAllowedClick(os::IHTMLElement* element);
    os::HRESULT OnDeleteAllAllowedClick(os::IHTMLElement* element);
    os::HRESULT OnStopClick(os::IHTMLElement* element);
    os::HRESULT OnAllowClick(os::IHTMLElement* element);
    os::HRESULT OnQuarantineClick(os::IHTMLElement* element);
    os::HRESULT OnDeleteAllActivityClick(os::IHTMLElement* element);

    // The status page.
    os::HRESULT OnStopAgentClick(os::IHTMLElement* element);
    os::HRESULT OnStartAgentClick(os::IHTMLElement* element);
    os::HRESULT OnMsgTitleClick(os::IHTMLElement* element);
    os::HRESULT OnMsgDeleteClick(os::IHTMLElement* element);

    // The options page, updates and help.
    os::HRESULT OnSaveSettingsClick(os::IHTMLElement* element);
    os::HRESULT OnCheckForUpdatesClick(os::IHTMLElement* element);
    os::HRESULT OnHelpClick(os::IHTMLElement* element);

    // The message centre's markup.
    void BuildMessageCenter();
    void BuildMessageCounter();
    static std::wstring MakeMessageStateHtml(const vq::NotificationMsgStruct& record);
    // String `id` of the shared resource library; empty when it has none.
    static std::wstring SharedString(os::UINT id);

    int page = PAGE_STATUS_VIEW;
    int agentState = AGENT_STOPPED;
    // The frame's agent checks while the window has shown the agent as starting.
    int startingTicks = 0;
    bool optionsPending = false;
    bool deletePending = false;
    std::wstring protectionText;
    std::wstring statusImageHtml;
    std::wstring startStopButtonHtml;
    std::wstring infoCenterHtml;
    std::wstring infoNavigatorHtml;
    std::wstring messageCounterHtml;

protected:
    const os::MessageMap* GetMessageMap() const override;
    const os::DHtmlEventMap* GetDHtmlEventMap() const override;
    void OnBeforeNavigate(os::LPCWSTR url) override;

    void OnActivate(os::UINT state, os::CWnd* other, os::BOOL minimized);
    void OnClose();

private:
    // Moves the check boxes into the items and hands the shown page's ticked items to the application.
    void HandOverSelection();
    // The tab handlers' common start: the page being left gives up its selection.
    void LeavePage(int nextPage);
    bool LoadPage(int pageToShow);
    // The page fillings.
    void FillStatusPage(os::CDataExchange* exchange);
    void FillTablePage(os::CDataExchange* exchange);
    void FillOptionsPage(os::CDataExchange* exchange);
    // Orders the shown page's list by the header's column and rebuilds its table.
    void SortPageList(int column);
    // The guard of the commands the configuration version "0" forbids.
    bool IsBlockedByConfigVersion(bool showMessage);
    bool CanActOnSelectedQuarantineItems();
    bool CanActOnSelectedTrustees(bool allItems);
    // The checks commands on ticked rows start with; false, after saying why, stops the command.
    template <class List>
    bool RequireTickedRows(List& list);
    bool RequirePrivilegedUser(std::uint32_t refusal);
    void ReportSubmissions(int sent, int failures, std::uint32_t failureText);
    bool SendDeleteAllowed(const TrusteeItem& item, std::uint8_t submit);
    bool SendProcessAction(const ProcessItem& item, std::uint8_t action, std::uint8_t submit);
    // `count` boxes with the text; false when the window was asked to close meanwhile.
    bool BoxEach(int count, const std::wstring& text, os::UINT type);
    // A box over the window; CLOSED_WHILE_BOX_OPEN when the window was asked to close meanwhile.
    int Box(const std::wstring& text, os::UINT type);
    // A yes/no question whose default is no; true only for yes.
    bool Confirm(const std::wstring& text);

    CTrayApp& app_;
};

}  // namespace tray
