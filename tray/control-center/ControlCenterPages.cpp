// The control centre's four list pages: their tables rebuilt from the lists, bound to the page with
// the check boxes of the items, and sorted by the header's commands.
#include <string>

#include "control-center/CControlCenterDlg.h"
#include "control-center/ControlCenterButtons.h"
#include "control-center/ControlCenterTables.h"
#include "reports/RemovalDetailsReport.h"
#include "app/TrayApp.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

// Message ids, each given to loadMessageText or formatMessageText below.
constexpr std::uint32_t MSG_DETAILS = 0x700F0;
constexpr std::uint32_t MSG_MONITORED_DESCRIPTION = 0x700F1;
constexpr std::uint32_t MSG_QUARANTINED_DESCRIPTION = 0x700F2;
constexpr std::uint32_t MSG_ALLOWED_DESCRIPTION = 0x700DF;
constexpr std::uint32_t MSG_ACTIVITY_DESCRIPTION = 0x7014E;
constexpr std::uint32_t MSG_SUBMIT_TO = 0x70046;

}  // namespace

// The status page is handed to UpdateAgentStatus and returns early, skipping the UpdateData below.
void CControlCenterDlg::BuildPageTable(bool update) {
    const bool running = agentState == AGENT_RUNNING;
    TrayLists& lists = app_.lists;
    switch (page) {
    case PAGE_STATUS_VIEW: UpdateAgentStatus(update); return;
    case PAGE_QUARANTINED_VIEW: {
        // The characteristics rows stay locked until this case's block ends, which covers the
        // whole quarantine table build.
        LockedCharacteristicRows<CCharacteristics> characteristics(lists.characteristics);
        buildQuarantineTable(lists.quarantineList, running, characteristics);
        break;
    }
    case PAGE_ALLOWED_VIEW: buildAllowedTable(lists.allowedList, running); break;
    case PAGE_MONITORED_VIEW: buildProcessTable(lists.processList, running); break;
    case PAGE_ACTIVITY_VIEW: buildActivityTable(lists.activityPage); break;
    default: break;
    }
    // The IsWindow check lets this run while the dialog has no window. In that case only the
    // markup is rebuilt.
    if (update && os::IsWindow(GetSafeHwnd())) UpdateData(os::FALSE);
}

namespace {

// Binds a list's markup, and the check boxes `boxes` binds; the caller holds the list's lock.
template <class List, class Boxes>
void bindHeldTable(CHarbinalDlg& dialog, os::CDataExchange* exchange, List& list, const wchar_t* tableId,
                   const wchar_t* detailsId, Boxes boxes) REQUIRES_SHARED(list.lock()) {
    // The table and the details are bound with different last arguments to DDX_ElementHtml.
    dialog.DDX_ElementHtml(exchange, tableId, list.tableHtml, false);
    dialog.DDX_ElementHtml(exchange, detailsId, list.detailsHtml, true);
    boxes(list);
}

// Binds them under the list's lock: filling reads the list under its shared lock; saving writes the
// items' ticks, so it holds the list exclusively.
template <class List, class Boxes>
void bindTable(CHarbinalDlg& dialog, os::CDataExchange* exchange, List& list, const wchar_t* tableId,
               const wchar_t* detailsId, Boxes boxes) {
    // A save pass takes the lock exclusively because bindCheckBoxes writes item.checked. If a hold
    // is not obtained, nothing is bound on that pass: no markup and no boxes.
    if (exchange->m_bSaveAndValidate != os::FALSE) {
        if (ExclusiveHold hold(list.lock()); hold) bindHeldTable(dialog, exchange, list, tableId, detailsId, boxes);
    } else {
        if (SharedHold hold(list.lock()); hold) bindHeldTable(dialog, exchange, list, tableId, detailsId, boxes);
    }
}

// One check box per item, found by the id `idOf` gives, bound to the item's tick; the caller holds
// the list's lock.
template <class List, class IdOf>
void bindCheckBoxes(CHarbinalDlg& dialog, os::CDataExchange* exchange, List& list, IdOf idOf) {
    for (int i = 0; i < list.GetCount(); ++i) {
        auto& item = *list.GetAt(i);
        // The tick is written back as 0 or 1, whatever nonzero value the item held before.
        int ticked = item.checked != 0 ? 1 : 0;
        dialog.DDX_DHtml_CheckBox(exchange, idOf(item).c_str(), ticked);
        item.checked = ticked != 0 ? 1 : 0;
    }
}

}  // namespace

// The texts are written only on fill passes, but the button table and the submit button are bound
// on both passes. Item check boxes are bound only while the agent is running.
void CControlCenterDlg::FillTablePage(os::CDataExchange* exchange) {
    const bool filling = exchange->m_bSaveAndValidate == os::FALSE;
    const bool running = agentState == AGENT_RUNNING;
    TrayLists& lists = app_.lists;
    std::wstring text;
    auto innerText = [&](const wchar_t* id, const std::wstring& value) {
        // On save passes this does nothing, so no texts are loaded from the page.
        if (!filling) return;
        text = value;
        DDX_DHtml_ElementInnerText(exchange, id, text);
    };
    // The submit button's markup is rebuilt each time it is bound, save passes included.
    auto submitButton = [&](const wchar_t* container, const wchar_t* id) {
        std::wstring markup;
        BuildImageHtml(markup, L"b_submit.png", L"b_submit_f2.png", id,
                       formatMessageText(MSG_SUBMIT_TO, {SharedString(STRING_RESEARCH_NAME)}), true, false);
        DDX_ElementHtml(exchange, container, markup, false);
    };
    const ButtonTable buttons = controlCenterButtons(page);
    switch (page) {
    case PAGE_QUARANTINED_VIEW:
        innerText(L"Details", loadMessageText(MSG_DETAILS));
        innerText(L"TabQuarantinedDescription", loadMessageText(MSG_QUARANTINED_DESCRIPTION));
        DDX_ButtonTable(exchange, buttons.rows, buttons.count);
        submitButton(L"quarantined_tab_submit_quarantined", L"SubmitQuarantined");
        bindTable(*this, exchange, lists.quarantineList, L"quarantine_table", L"details_html",
                  [&](CQuarantineArray& list) {
                      if (running) bindCheckBoxes(*this, exchange, list, [](const QuarantineItem& item) { return item.id; });
                  });
        break;
    case PAGE_ALLOWED_VIEW: {
        innerText(L"TdAllowedTabDescription", loadMessageText(MSG_ALLOWED_DESCRIPTION));
        innerText(L"Details", loadMessageText(MSG_DETAILS));
        DDX_ButtonTable(exchange, buttons.rows, buttons.count);
        submitButton(L"allowed_tab_submit_allowed", L"SubmitAllowed");
        CTrusteesArray& list = lists.allowedList;
        bindTable(*this, exchange, list, L"trustees_table", L"trustee_details", [&](CTrusteesArray& held) {
            // Allowed items get boxes only once the list is received and holds at least one item.
            // Monitored processes need only the list to be received.
            if (running && held.IsReceived() && held.GetCount() > 0)
                bindCheckBoxes(*this, exchange, held, [](const TrusteeItem& item) { return item.id; });
        });
        break;
    }
    case PAGE_MONITORED_VIEW: {
        innerText(L"Details", loadMessageText(MSG_DETAILS));
        innerText(L"Description", formatMessageText(MSG_MONITORED_DESCRIPTION, {app_.GetAppTitle()}));
        DDX_ButtonTable(exchange, buttons.rows, buttons.count);
        CProcessArray& list = lists.processList;
        bindTable(*this, exchange, list, L"processes_table", L"processes_details", [&](CProcessArray& held) {
            if (running && held.IsReceived())
                bindCheckBoxes(*this, exchange, held,
                               [](const ProcessItem& item) { return std::to_wstring(item.processId); });
        });
        break;
    }
    case PAGE_ACTIVITY_VIEW:
        innerText(L"Details", loadMessageText(MSG_DETAILS));
        innerText(L"Description", loadMessageText(MSG_ACTIVITY_DESCRIPTION));
        DDX_ButtonTable(exchange, buttons.rows, buttons.count);
        // The activity list has no check boxes, so its binder does nothing.
        bindTable(*this, exchange, lists.activityPage, L"activity_table", L"event_details", [](CActivityArray&) {});
        break;
    default: break;
    }
}

// The header's sort commands, with the page's ticks kept: level and process id order the process
// list whatever page is shown; another column orders the shown page's list when that list has the
// column. Otherwise the table is only drawn again.
void CControlCenterDlg::SortPageList(int column) {
    // The page's ticks are read into the items before sorting reorders them. BuildPageTable(true)
    // then redraws the table with those ticks.
    UpdateData(os::TRUE);
    TrayLists& lists = app_.lists;
    const bool processColumn = column == SORT_BY_LEVEL || column == SORT_BY_PID;
    // For example, SORT_BY_PID on the quarantine page sorts processList, then only redraws the
    // quarantine table. A column on the status page falls to default and only redraws.
    switch (processColumn ? PAGE_MONITORED_VIEW : page) {
    case PAGE_QUARANTINED_VIEW: lists.quarantineList.SortBy(column); break;
    case PAGE_ALLOWED_VIEW: lists.allowedList.SortBy(column); break;
    case PAGE_MONITORED_VIEW: lists.processList.SortBy(column); break;
    case PAGE_ACTIVITY_VIEW: lists.activityPage.SortBy(column); break;
    default: break;
    }
    BuildPageTable(true);
}

// Each sort handler passes its column to SortPageList and returns S_OK.
os::HRESULT CControlCenterDlg::OnSortByLevelClick(os::IHTMLElement*) {
    SortPageList(SORT_BY_LEVEL);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnSortByPidClick(os::IHTMLElement*) {
    SortPageList(SORT_BY_PID);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnSortByFileClick(os::IHTMLElement*) {
    SortPageList(SORT_BY_FILE);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnSortByDateClick(os::IHTMLElement*) {
    SortPageList(SORT_BY_DATE);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnSortByUserClick(os::IHTMLElement*) {
    SortPageList(SORT_BY_USER);
    return os::S_OK;
}

os::HRESULT CControlCenterDlg::OnSortByEventClick(os::IHTMLElement*) {
    SortPageList(SORT_BY_EVENT);
    return os::S_OK;
}

}  // namespace tray
