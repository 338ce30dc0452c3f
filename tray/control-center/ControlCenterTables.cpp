#include "control-center/ControlCenterTables.h"

#include <initializer_list>
#include <string>

#include "foundation/DateDisplay.h"
#include "foundation/DisplayTexts.h"
#include "foundation/HtmlMarkup.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

constexpr const wchar_t* HEADER_HEIGHT = L"22";
constexpr const wchar_t* HEADER_CLASS = L"tableheader";

// Message texts of the headers.
constexpr std::uint32_t MSG_SORT_BY_FILE = 0x70083;
constexpr std::uint32_t MSG_SORT_BY_DATE = 0x70084;
constexpr std::uint32_t MSG_SORT_BY_USER = 0x70085;
constexpr std::uint32_t MSG_LEVEL = 0x70086;
constexpr std::uint32_t MSG_FILE = 0x70087;
constexpr std::uint32_t MSG_DATE = 0x70088;
constexpr std::uint32_t MSG_USER = 0x70089;
constexpr std::uint32_t MSG_SORT_BY_LEVEL = 0x7008C;
constexpr std::uint32_t MSG_SORT_BY_PID = 0x7008D;
constexpr std::uint32_t MSG_PID = 0x7008E;
constexpr std::uint32_t MSG_SORT_BY_EVENT = 0x7014F;
constexpr std::uint32_t MSG_EVENT = 0x70150;

// Levels of the monitored page's status image.
constexpr int LEVEL_PROTECTED = 0;
constexpr int LEVEL_ALLOWED = 1;
constexpr int LEVEL_UNKNOWN = 2;
constexpr int LEVEL_FLAGGED = 4;

// One header cell: a plain one has neither title nor id.
struct HeaderCell {
    const wchar_t* width;
    std::uint32_t label;  // 0: a blank cell
    std::uint32_t title;  // 0: not sortable
    const wchar_t* id;
    int column;
};

const HeaderCell QUARANTINE_HEADER[] = {
    {L"24", 0, 0, L"", 0},
    {L"46", MSG_LEVEL, 0, L"", 0},
    {L"141", MSG_FILE, MSG_SORT_BY_FILE, L"SortByFile", SORT_BY_FILE},
    {L"98", MSG_DATE, MSG_SORT_BY_DATE, L"SortByDate", SORT_BY_DATE},
    {L"72", MSG_USER, MSG_SORT_BY_USER, L"SortByUser", SORT_BY_USER},
};
const HeaderCell ALLOWED_HEADER[] = {
    {L"25", 0, 0, L"", 0},
    {L"46", MSG_LEVEL, 0, L"", 0},
    {L"139", MSG_FILE, MSG_SORT_BY_FILE, L"SortByFile", SORT_BY_FILE},
    {L"98", MSG_DATE, MSG_SORT_BY_DATE, L"SortByDate", SORT_BY_DATE},
    {L"71", MSG_USER, MSG_SORT_BY_USER, L"SortByUser", SORT_BY_USER},
};
const HeaderCell PROCESS_HEADER[] = {
    {L"24", 0, 0, L"", 0},
    {L"47", MSG_LEVEL, MSG_SORT_BY_LEVEL, L"SortByLevel", SORT_BY_LEVEL},
    {L"36", MSG_PID, MSG_SORT_BY_PID, L"SortByPid", SORT_BY_PID},
    {L"209", MSG_FILE, MSG_SORT_BY_FILE, L"SortByFile", SORT_BY_FILE},
    {L"98", MSG_DATE, MSG_SORT_BY_DATE, L"SortByDate", SORT_BY_DATE},
};
const HeaderCell ACTIVITY_HEADER[] = {
    {L"24", 0, 0, L"", 0},
    {L"98", MSG_DATE, MSG_SORT_BY_DATE, L"SortByDate", SORT_BY_DATE},
    {L"292", MSG_EVENT, MSG_SORT_BY_EVENT, L"SortByEvent", SORT_BY_EVENT},
};

void appendHeaderCell(std::wstring& out, const std::wstring& width, const std::wstring& text,
                      const std::wstring& title, const std::wstring& id) {
    const bool sortable = !title.empty() && !id.empty();
    out += L"<th width=\"" + width + L"\" height=\"" + HEADER_HEIGHT + L"\" class=\"" + HEADER_CLASS + L"\"";
    if (sortable) out += L" onMouseDown=\"MM_resetSelectRow()\"";
    out += L"><span";
    if (sortable) out += L" style=\"cursor:pointer; white-space: nowrap;\" title=\"" + title + L"\" id=\"" + id + L"\"";
    out += L">" + text + L"</span></th>";
}

// The opening of the table and its header row, the arrows from the list's sort order.
template <class List, std::size_t N>
void appendTableOpen(std::wstring& out, List& list, const HeaderCell (&header)[N]) {
    out += L"<div id=\"Layer3\" class=\"Layer3\"><table cellpadding=\"0\" cellspacing=\"0\" ID=\"Table1\">"
           L"<thead class=\"fixedHeader\" id=\"fixedHeader\"><tr>";
    for (const HeaderCell& cell : header) {
        std::wstring text = cell.label != 0 ? loadMessageText(cell.label) : std::wstring(L"&nbsp;");
        std::wstring title;
        if (cell.title != 0) {
            text += list.GetSortArrowHtml(cell.column);
            title = loadMessageText(cell.title);
        }
        appendHeaderCell(out, cell.width, text, title, cell.id);
    }
    out += L"</tr></thead><tbody class=\"scrollContent\">";
}

// One cell of a row; a check-box cell is centred, every other cell left-aligned.
struct RowCell {
    std::wstring content;
    bool checkBox = false;
};

// The row `index` of the table, its cells numbered from 1, and its details below the table, where the
// page shows those of the selected row (the first at the start).
void appendRow(std::wstring& table, std::wstring& details, int index, std::initializer_list<RowCell> cells,
               const std::wstring& rowDetails) {
    table += L"<tr onMouseDown=\"MM_selectRow(" + std::to_wstring(index) + L")\">";
    int column = 1;
    for (const RowCell& cell : cells) {
        table += L"<td id=\"row" + std::to_wstring(index) + L"_" + std::to_wstring(column++) + L"\" align=\"" +
                 (cell.checkBox ? L"middle" : L"left") + L"\" valign=\"middle\" class=\"" +
                 (index == 0 ? L"tablerowsselected" : L"tablerows") + L"\" style=\"cursor:pointer;\">" + cell.content +
                 L"</td>";
    }
    table += L"</tr>";
    details += L"<span id=\"details" + std::to_wstring(index) + L"\" class=\"" +
               (index == 0 ? L"expanded" : L"collapsed") + L"\">" + rowDetails + L"</span>";
}

void appendMessageRow(std::wstring& out, std::uint32_t messageId) {
    out += L"<tr><td width=\"414\" colspan=5 align=\"center\" class=\"tablerows\">" + loadMessageText(messageId) +
           L"</td></tr>";
}

// The id is the agent's: escaped, so it cannot leave its attribute; the page's parser gives it back.
std::wstring checkBoxHtml(const std::wstring& id) {
    return L"<input type=\"checkbox\" value=\"off\" id=\"" + escapeHtmlAttribute(id) + L"\">";
}

std::wstring escaped(const std::wstring& text) { return escapeHtml(text, false); }

std::wstring dateSpan(const DateTime& date) {
    std::wstring out;
    makeDateTimeSpanHtml(date, out);
    return out;
}

int processLevel(const ProcessItem& item) {
    if (item.isProtected) return LEVEL_PROTECTED;
    if (item.allowed) return LEVEL_ALLOWED;
    if (item.flagged) return LEVEL_FLAGGED;
    return LEVEL_UNKNOWN;
}

// Builds the table of `list` under the list's exclusive lock, both markups emptied first: its
// header, then a message in place of the rows while the agent is stopped or the list has not come
// yet, else the rows `appendRows` adds to the held list's markups.
template <class List, std::size_t N, class AppendRows>
bool buildTable(List& list, const HeaderCell (&header)[N], bool agentRunning, bool received, AppendRows appendRows) {
    ExclusiveHold hold(list.lock());
    if (!hold) return false;
    list.tableHtml.clear();
    list.detailsHtml.clear();
    appendTableOpen(list.tableHtml, list, header);
    if (!agentRunning) {
        appendMessageRow(list.tableHtml, MSG_TABLE_AGENT_STOPPED);
    } else if (!received) {
        appendMessageRow(list.tableHtml, MSG_TABLE_NOT_RECEIVED);
    } else {
        // Called as a member: clang's lock analysis reads the arguments of `appendRows(...)` one
        // place off and would not see that the held list is the one the rows require.
        appendRows.operator()(list, list.tableHtml, list.detailsHtml);
    }
    list.tableHtml += L"</tbody></table></div>";
    return true;
}

}  // namespace

std::wstring processRowName(const ProcessItem& item) { return appendTextInParentheses(item.alternateName, item.name); }

bool buildQuarantineTable(CQuarantineArray& list, bool agentRunning, CharacteristicRows& characteristics) {
    // The quarantine has no message for a list not yet come: its rows show as they arrive.
    return buildTable(list, QUARANTINE_HEADER, agentRunning, true,
                      [&](CQuarantineArray& held, std::wstring& table, std::wstring& details) REQUIRES_SHARED(held.lock()) {
        for (int i = 0; i < held.GetCount(); ++i) {
            QuarantineItem& item = *held.GetAt(i);
            const RemovedItemTexts texts{item.detailsText, item.path, item.fileName, item.leadExecutablePath,
                                         item.leadExecutableName};
            appendRow(table, details, i,
                      {{checkBoxHtml(item.id), true},
                       {makeStatusImageHtml(static_cast<int>(item.severity))},
                       {escaped(appendTextInParentheses(item.leadExecutableName, item.fileName))},
                       {dateSpan(item.date)},
                       {escaped(item.user)}},
                      buildRemovalDetailsHtml(texts, characteristics, item.removalSummary));
        }
    });
}

bool buildAllowedTable(CTrusteesArray& list, bool agentRunning) {
    return buildTable(list, ALLOWED_HEADER, agentRunning, list.IsReceived(),
                      [&](CTrusteesArray& held, std::wstring& table, std::wstring& details) REQUIRES_SHARED(held.lock()) {
        for (int i = 0; i < held.GetCount(); ++i) {
            const TrusteeItem& item = *held.GetAt(i);
            std::wstring rowDetails;
            item.BuildDetailsHtml(rowDetails);
            appendRow(table, details, i,
                      {{checkBoxHtml(item.id), true},
                       {L"<img src=\"status_1.png\" height=\"15\">"},
                       {escaped(item.GetName())},
                       {dateSpan(item.date)},
                       {escaped(item.user)}},
                      rowDetails);
        }
    });
}

bool buildProcessTable(CProcessArray& list, bool agentRunning) {
    return buildTable(list, PROCESS_HEADER, agentRunning, list.IsReceived(),
                      [&](CProcessArray& held, std::wstring& table, std::wstring& details) REQUIRES_SHARED(held.lock()) {
        for (int i = 0; i < held.GetCount(); ++i) {
            const ProcessItem& item = *held.GetAt(i);
            if (item.pendingAction == PENDING_STOP) continue;
            const std::wstring pid = std::to_wstring(item.processId);
            const os::FILETIME time{static_cast<os::DWORD>(item.processTime & 0xFFFFFFFFu),
                                    static_cast<os::DWORD>(item.processTime >> 32)};
            std::wstring timeSpan;
            makeFileTimeSpanHtml(time, timeSpan);
            std::wstring rowDetails;
            held.BuildDetailsHtml(item, rowDetails);
            appendRow(table, details, i,
                      {{checkBoxHtml(pid), true},
                       {L"<img src=\"status_" + std::to_wstring(processLevel(item)) + L".png\" height=\"15\">"},
                       {pid},
                       {escaped(processRowName(item))},
                       {timeSpan}},
                      rowDetails);
        }
    });
}

bool buildActivityTable(CActivityArray& list) {
    // The activity shows whether or not the agent runs.
    return buildTable(list, ACTIVITY_HEADER, true, true,
                      [&](CActivityArray& held, std::wstring& table, std::wstring& details) REQUIRES_SHARED(held.lock()) {
        for (int i = 0; i < held.GetCount(); ++i) {
            const ActivityItem& item = *held.GetAt(i);
            appendRow(table, details, i,
                      {{L"<img src=\"" + escaped(item.listResource) + L"\">"},
                       {dateSpan(item.date)},
                       {escaped(item.listText)}},
                      item.detail);
        }
    });
}

}  // namespace tray
