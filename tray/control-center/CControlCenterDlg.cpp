/*
 * Runs the control centre: an HTML dialog that shows one of six pages, each loaded from its own
 * resource, with clicks on page elements mapped to handlers. Every tab switch goes through
 * LeavePage, which saves the ticks of the page being left into the application's saved selections
 * before page changes. Tabs backed by agent lists may then ask the agent for the list again and
 * rebuild the table before the page loads. The dialog registers itself as app_.controlCenter and
 * as navigator when built, and removes both when destroyed.
 */
#include "control-center/CControlCenterDlg.h"

#include <string>

#include "dialogs/AlertApplication.h"
#include "dialogs/DialogSlot.h"
#include "app/TrayApp.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "os/Resources.h"

namespace tray {

namespace {

// Message-library text ids, passed to loadMessageText.
constexpr std::uint32_t MSG_AGENT_NOT_RUNNING = 0x70093;
constexpr std::uint32_t MSG_HELP = 0x700D4;

struct PageResource {
    int page;
    os::UINT resource;
};

// Each page's HTML resource. Any page not listed here falls back to 120, the status page's
// resource.
const PageResource PAGE_RESOURCES[] = {
    {PAGE_STATUS_VIEW, 120},    {PAGE_QUARANTINED_VIEW, 121}, {PAGE_ALLOWED_VIEW, 122},
    {PAGE_MONITORED_VIEW, 123}, {PAGE_OPTIONS_VIEW, 124},     {PAGE_ACTIVITY_VIEW, 177},
};

}  // namespace

IMPLEMENT_DYNCREATE(CControlCenterDlg)

CControlCenterDlg::CControlCenterDlg() : CControlCenterDlg(requireAlertApplication(), nullptr) {}

// Starts on resource 120, the status page, and registers itself so the application and the
// navigator can reach it.
CControlCenterDlg::CControlCenterDlg(CTrayApp& app, os::CWnd* parent)
    : CHarbinalDlg(CONTROL_CENTER_TEMPLATE, 120, parent, 0, true, true), app_(app) {
    app_.controlCenter = this;
    registerControlCenterNavigator(this);
}

CControlCenterDlg::~CControlCenterDlg() {
    // Undoes both registrations made by the constructor, in reverse order.
    unregisterControlCenterNavigator(this);
    clearDialogSlot(app_.controlCenter, this);
}

// Does a linear search of PAGE_RESOURCES. For example, PAGE_ACTIVITY_VIEW gives 177, and an
// unknown page gives 120.
os::UINT CControlCenterDlg::GetPageResourceId(int page) {
    for (const PageResource& entry : PAGE_RESOURCES)
        if (entry.page == page) return entry.resource;
    return 120;
}

const os::MessageMap* CControlCenterDlg::GetMessageMap() const {
    // Function-local statics build each map once, on the first call. The message map is given
    // CDHtmlDialog's map as its base.
    static const os::MessageMapEntry entries[] = {
        os::onClose<&CControlCenterDlg::OnClose>(),
        os::onActivate<&CControlCenterDlg::OnActivate>(),
    };
    static const os::MessageMap map(CDHtmlDialog::GetMessageMap(), entries);
    return &map;
}

const os::DHtmlEventMap* CControlCenterDlg::GetDHtmlEventMap() const {
    using C = CControlCenterDlg;
    constexpr os::DISPID CLICK = os::DISPID_HTMLELEMENTEVENTS_ONCLICK;
    // Each entry binds a click on the element with that id. Several ids share a handler, such as
    // the ten brand links and the four item kinds.
    static const os::DHtmlEventMapEntry entries[] = {
        os::dhtmlEvent<&C::OnTabStatusClick>(CLICK, L"TabStatus"),
        os::dhtmlEvent<&C::OnStopAgentClick>(CLICK, L"StopAgent"),
        os::dhtmlEvent<&C::OnStartAgentClick>(CLICK, L"StartAgent"),
        os::dhtmlEvent<&C::OnMsgTitleClick>(CLICK, L"MsgTitle"),
        os::dhtmlEvent<&C::OnMsgDeleteClick>(CLICK, L"MsgDelete"),
        os::dhtmlEvent<&CHarbinalDlg::OnCustomLinkClick>(CLICK, L"mirel_custom_link"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_1"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_2"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_3"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_4"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_5"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_6"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_7"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_8"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_9"),
        os::dhtmlEvent<&CHarbinalDlg::OnBrandLinkClick>(CLICK, L"branded_custom_link_10"),
        os::dhtmlEvent<&CHarbinalDlg::OnNavigationLinkClick>(CLICK, L"mirel_navigation_link"),
        os::dhtmlEvent<&C::OnTabQuarantinedClick>(CLICK, L"TabQuarantined"),
        os::dhtmlEvent<&C::OnDestroyClick>(CLICK, L"Destroy"),
        os::dhtmlEvent<&C::OnRestoreClick>(CLICK, L"Restore"),
        os::dhtmlEvent<&C::OnSubmitQuarantinedClick>(CLICK, L"SubmitQuarantined"),
        os::dhtmlEvent<&C::OnSubmitAllowedClick>(CLICK, L"SubmitAllowed"),
        os::dhtmlEvent<&C::OnTabAllowedClick>(CLICK, L"TabAllowed"),
        os::dhtmlEvent<&C::OnTabAllowedRefreshClick>(CLICK, L"TabAllowedRefresh"),
        os::dhtmlEvent<&C::OnAddAllowedClick>(CLICK, L"AddAllowed"),
        os::dhtmlEvent<&C::OnDeleteAllowedClick>(CLICK, L"DeleteAllowed"),
        os::dhtmlEvent<&C::OnDeleteAllAllowedClick>(CLICK, L"DeleteAllAllowed"),
        os::dhtmlEvent<&C::OnTabMonitoredClick>(CLICK, L"TabMonitored"),
        os::dhtmlEvent<&C::OnTabMonitoredRefreshClick>(CLICK, L"TabMonitoredRefresh"),
        os::dhtmlEvent<&C::OnStopClick>(CLICK, L"Stop"),
        os::dhtmlEvent<&C::OnQuarantineClick>(CLICK, L"Quarantine"),
        os::dhtmlEvent<&C::OnAllowClick>(CLICK, L"Allow"),
        os::dhtmlEvent<&C::OnTabActivityClick>(CLICK, L"TabActivity"),
        os::dhtmlEvent<&C::OnDeleteAllActivityClick>(CLICK, L"DeleteAllActivity"),
        os::dhtmlEvent<&C::OnTabOptionsClick>(CLICK, L"TabOptions"),
        os::dhtmlEvent<&C::OnSaveSettingsClick>(CLICK, L"SaveSettings"),
        os::dhtmlEvent<&C::OnHelpClick>(CLICK, L"Help"),
        os::dhtmlEvent<&C::OnCheckForUpdatesClick>(CLICK, L"CheckForUpdates"),
        os::dhtmlEvent<&C::OnSortByLevelClick>(CLICK, L"SortByLevel"),
        os::dhtmlEvent<&C::OnSortByPidClick>(CLICK, L"SortByPid"),
        os::dhtmlEvent<&C::OnSortByFileClick>(CLICK, L"SortByFile"),
        os::dhtmlEvent<&C::OnSortByDateClick>(CLICK, L"SortByDate"),
        os::dhtmlEvent<&C::OnSortByUserClick>(CLICK, L"SortByUser"),
        os::dhtmlEvent<&C::OnSortByEventClick>(CLICK, L"SortByEvent"),
        os::dhtmlEvent<&C::OnItemClick>(CLICK, L"quarantined_item"),
        os::dhtmlEvent<&C::OnItemClick>(CLICK, L"trusted_item"),
        os::dhtmlEvent<&C::OnItemClick>(CLICK, L"monitored_item"),
        os::dhtmlEvent<&C::OnItemClick>(CLICK, L"activity_item"),
        os::dhtmlEvent<&C::OnCloseControlCenterClick>(CLICK, L"CloseControlCenter"),
    };
    static const os::DHtmlEventMap map(entries);
    return &map;
}

os::BOOL CControlCenterDlg::OnInitDialog() {
    const os::BOOL result = CHarbinalDlg::OnInitDialog();
    optionsPending = false;
    // The dialog still opens when this request fails; the failure is only logged. The request is
    // sent only while the tray is registered with the agent.
    if (app_.GetRegistrationState() == REGISTERED_WITH_AGENT && !app_.SendRequestInfoCmd(RequestKind::AtRegistration))
        writeTrayLog(L"ControlCenterDlg failed to send RequestInfoCmd to the agent.");
    RefreshAgentState();
    BuildPageTable(false);
    return result;
}

void CControlCenterDlg::UpdateTitle() { SetWindowText(app_.GetAppTitle().c_str()); }

os::HRESULT CControlCenterDlg::OnCancelAction() {
    // A cancel goes through RequestClose instead of ending the dialog directly, and S_OK reports
    // it as handled.
    RequestClose();
    return os::S_OK;
}

// Reloads the current page from its resource, after the title is set again.
void CControlCenterDlg::ReloadPage() {
    UpdateTitle();
    LoadPage(page);
}

bool CControlCenterDlg::LoadPage(int pageToShow) { return LoadFromResource(GetPageResourceId(pageToShow)) != os::FALSE; }

void CControlCenterDlg::RefreshIfStatusPage() {
    // UpdateData(FALSE) pushes the current values into the page, and only the status page is
    // refreshed this way.
    if (page == PAGE_STATUS_VIEW) UpdateData(os::FALSE);
}

// Judged by agentState as last stored, not by a fresh query. The box appears only when showMessage
// is true.
bool CControlCenterDlg::RequireAgentRunning(bool showMessage) {
    if (agentState == AGENT_RUNNING) return true;
    if (showMessage) Box(loadMessageText(MSG_AGENT_NOT_RUNNING), os::MB_ICONEXCLAMATION);
    return false;
}

std::wstring CControlCenterDlg::SharedString(os::UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a read-only pointer to the resource text in text
    // and returns its length. That text is not null-terminated, so the string is built from
    // pointer and length. An id with no string gives an empty string.
    const int length = os::LoadStringW(os::AfxGetResourceHandle(), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

int CControlCenterDlg::Box(const std::wstring& text, os::UINT type) { return ShowMessageBox(text, type, true); }

bool CControlCenterDlg::Confirm(const std::wstring& text) {
    // No is the default button, so Enter answers no, and only Yes returns true.
    return Box(text, os::MB_YESNO | os::MB_ICONEXCLAMATION | os::MB_DEFBUTTON2) == os::IDYES;
}

void CControlCenterDlg::HandOverSelection() {
    // UpdateData(TRUE) first reads the page's state back through FillPage, then the current page's
    // list has its ticks saved. The status, activity and options pages have no selection to save.
    UpdateData(os::TRUE);
    switch (page) {
    case PAGE_QUARANTINED_VIEW: app_.CollectSelectedQuarantineItems(); break;
    case PAGE_ALLOWED_VIEW: app_.CollectSelectedTrustees(); break;
    case PAGE_MONITORED_VIEW: app_.CollectSelectedProcesses(); break;
    default: break;
    }
}

void CControlCenterDlg::LeavePage(int nextPage) {
    // Must run before page changes, because HandOverSelection saves by the page that is being
    // left.
    HandOverSelection();
    page = nextPage;
}

os::HRESULT CControlCenterDlg::OnTabStatusClick(os::IHTMLElement*) {
    LeavePage(PAGE_STATUS_VIEW);
    UpdateAgentStatus(false);
    LoadPage(page);
    // The status page is loaded before the agent is asked for fresh information, and a failed
    // request is only logged.
    if (app_.GetRegistrationState() == REGISTERED_WITH_AGENT && !app_.SendRequestInfoCmd(RequestKind::AtRegistration))
        writeTrayLog(L"CControlCenterDlg failed to send RequestInfoCmd to the agent.");
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnTabQuarantinedClick(os::IHTMLElement*) {
    LeavePage(PAGE_QUARANTINED_VIEW);
    // Unlike the allowed and monitored tabs, this tab asks for the quarantine list even when the
    // agent is not running.
    app_.lists.quarantineList.RequestFromAgent();
    BuildPageTable(false);
    LoadPage(page);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnTabAllowedClick(os::IHTMLElement*) {
    LeavePage(PAGE_ALLOWED_VIEW);
    if (agentState == AGENT_RUNNING) app_.lists.allowedList.RequestFromAgent();
    BuildPageTable(false);
    LoadPage(page);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnTabMonitoredClick(os::IHTMLElement*) {
    LeavePage(PAGE_MONITORED_VIEW);
    if (agentState == AGENT_RUNNING) app_.lists.processList.RequestFromAgent();
    BuildPageTable(false);
    LoadPage(page);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnTabActivityClick(os::IHTMLElement*) {
    LeavePage(PAGE_ACTIVITY_VIEW);
    BuildPageTable(false);
    LoadPage(page);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnTabOptionsClick(os::IHTMLElement*) {
    LeavePage(PAGE_OPTIONS_VIEW);
    LoadPage(page);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnTabAllowedRefreshClick(os::IHTMLElement* element) {
    // With no agent, the not-running box is shown and the current page stays. Otherwise the
    // refresh is the same as clicking the tab again, which also saves the ticks.
    if (!RequireAgentRunning(true)) return os::S_OK;
    return OnTabAllowedClick(element);
}

os::HRESULT CControlCenterDlg::OnTabMonitoredRefreshClick(os::IHTMLElement* element) {
    if (!RequireAgentRunning(true)) return os::S_OK;
    return OnTabMonitoredClick(element);
}

os::HRESULT CControlCenterDlg::OnItemClick(os::IHTMLElement*) {
    // Every click on a table item saves the selection at once, so a list that is sent again later
    // can be ticked again.
    HandOverSelection();
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnCloseControlCenterClick(os::IHTMLElement*) {
    // Posted, not handled inline, so OnClose runs only after this click handler has returned.
    PostMessage(os::WM_CLOSE);
    return os::S_OK;
}

void CControlCenterDlg::FillPage(os::CDataExchange* exchange) {
    // The help image's alt text is set only when filling the page; reading the page back leaves it
    // alone.
    if (!exchange->m_bSaveAndValidate)
        DDX_InnerHtmlAttribute(exchange, L"TdHelpImg", L"alt", loadMessageText(MSG_HELP));
    switch (page) {
    case PAGE_STATUS_VIEW: FillStatusPage(exchange); break;
    case PAGE_QUARANTINED_VIEW:
    case PAGE_ALLOWED_VIEW:
    case PAGE_MONITORED_VIEW:
    // The four list pages share one table filler.
    case PAGE_ACTIVITY_VIEW: FillTablePage(exchange); break;
    case PAGE_OPTIONS_VIEW: FillOptionsPage(exchange); break;
    default: break;
    }
    // Brand messages are exchanged on every page, in both directions.
    DDX_BrandMessages(exchange);
}

void CControlCenterDlg::OnActivate(os::UINT state, os::CWnd* other, os::BOOL minimized) {
    CHarbinalDlg::OnActivate(state, other, minimized);
    // Losing activation saves the ticks, so they survive when the user switches windows without
    // closing.
    if (state == os::WA_INACTIVE) HandOverSelection();
}

namespace {

// Unticks every item of a list; the ticks are written under the list's exclusive lock.
template <class List>
void clearTicks(List& list) {
    ExclusiveHold hold(list.lock());
    if (!hold) return;
    for (int i = 0; i < list.GetCount(); ++i) list.GetAt(i)->checked = 0;
}

}  // namespace

void CControlCenterDlg::OnClose() {
    ShowWindow(os::SW_HIDE);
    // Ticks are cleared only while the agent runs. Collecting from the unticked lists then empties
    // every saved selection, so the next opening starts with nothing ticked. With the agent
    // stopped, both ticks and saved selections stay.
    if (RequireAgentRunning(false)) {
        clearTicks(app_.lists.quarantineList);
        clearTicks(app_.lists.allowedList);
        clearTicks(app_.lists.processList);
        app_.CollectSelectedQuarantineItems();
        app_.CollectSelectedTrustees();
        app_.CollectSelectedProcesses();
    }
    // The base OnClose runs last, after the window is already hidden.
    CHarbinalDlg::OnClose();
}

}  // namespace tray
