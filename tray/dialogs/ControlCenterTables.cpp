/*
 * Builds the HTML tables for the quarantine, allowed, process and activity lists. Each build
 * writes the table and its header row into the list's tableHtml, and one details span per row into
 * the list's detailsHtml. A build first takes the list's lock through TableBuild, which empties
 * both strings; if the lock fails, the build returns false and leaves them as they were. Each
 * header comes from a static HeaderCell array, and its sortable cells get the list's sort arrow
 * and a mouse handler. Cells carry ids of the form row<i>_<column>, and position 0 starts selected
 * with its details expanded. The quarantine, allowed and process builds write one message row in
 * place of the items when the agent is stopped; the latter two also do so when the list has not
 * been received.
 */
#include "ControlCenterTables.h"

#include <string>

#include "DateDisplay.h"
#include "DisplayTexts.h"
#include "HtmlMarkup.h"
#include "TrayTexts.h"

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
    // Written as the th's width attribute, as text.
    const wchar_t* width;
    std::uint32_t label;  // 0: a blank cell
    std::uint32_t title;  // 0: not sortable
    // Id written on the header's span; empty for a plain cell.
    const wchar_t* id;
    // Sort column passed to GetSortArrowHtml; read only when title is non-zero.
    int column;
};

// The order of the cells must follow the appendCell column numbers 1 to 5 in the matching build.
// Every table begins with a blank cell over its check-box or icon column.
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

// A cell is sortable only when both title and id are non-empty, and only then does it get the
// MM_resetSelectRow handler and a span with a pointer cursor, tooltip and id. All four strings go
// in unescaped: callers pass table constants, message texts, and a label that may carry the
// sort-arrow markup.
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
        // Only sortable cells ask the list for an arrow, and its result is appended to the label
        // as it is.
        if (cell.title != 0) {
            text += list.GetSortArrowHtml(cell.column);
            title = loadMessageText(cell.title);
        }
        appendHeaderCell(out, cell.width, text, title, cell.id);
    }
    out += L"</tr></thead><tbody class=\"scrollContent\">";
}

void appendTableClose(std::wstring& out) { out += L"</tbody></table></div>"; }

void appendRowOpen(std::wstring& out, int index) {
    out += L"<tr onMouseDown=\"MM_selectRow(" + std::to_wstring(index) + L")\">";
}

// A check-box cell is centred, every other cell left-aligned.
void appendCell(std::wstring& out, int index, int column, const std::wstring& content, bool checkBox = false) {
    // Cell ids join the index and the column, so index 2 and column 3 give row2_3. Index 0 gets
    // the selected class, so the first list position starts selected.
    out += L"<td id=\"row" + std::to_wstring(index) + L"_" + std::to_wstring(column) + L"\" align=\"" +
           (checkBox ? L"middle" : L"left") + L"\" valign=\"middle\" class=\"" +
           (index == 0 ? L"tablerowsselected" : L"tablerows") + L"\" style=\"cursor:pointer;\">" + content + L"</td>";
}

void appendRowClose(std::wstring& out) { out += L"</tr>"; }

void appendDetailsSpan(std::wstring& out, int index, const std::wstring& content) {
    // details<index> pairs with the row of the same index; only index 0 starts expanded, to match
    // the selected first row.
    out += L"<span id=\"details" + std::to_wstring(index) + L"\" class=\"" +
           (index == 0 ? L"expanded" : L"collapsed") + L"\">" + content + L"</span>";
}

void appendMessageRow(std::wstring& out, std::uint32_t messageId) {
    // One cell spanning the five columns, written in place of the item rows.
    out += L"<tr><td width=\"414\" colspan=5 align=\"center\" class=\"tablerows\">" + loadMessageText(messageId) +
           L"</td></tr>";
}

// The id is the agent's: escaped, so it cannot leave its attribute; the page's parser gives it back.
std::wstring checkBoxHtml(const std::wstring& id) {
    return L"<input type=\"checkbox\" value=\"off\" id=\"" + escapeHtml(id, false) + L"\">";
}

std::wstring escaped(const std::wstring& text) { return escapeHtml(text, false); }

// Wraps the out-parameter call of makeDateTimeSpanHtml so the result can be passed straight to
// appendCell; that span text is already escaped by DateDisplay.
std::wstring dateSpan(const DateTime& date) {
    std::wstring out;
    makeDateTimeSpanHtml(date, out);
    return out;
}

// Picks the status image's level by precedence: protected wins over allowed, and allowed over
// flagged. An item with none of the three is unknown. For example, an item that is both allowed
// and flagged gives 1, which shows status_1.png.
int processLevel(const ProcessItem& item) {
    if (item.isProtected) return LEVEL_PROTECTED;
    if (item.allowed) return LEVEL_ALLOWED;
    if (item.flagged) return LEVEL_FLAGGED;
    return LEVEL_UNKNOWN;
}

// Holds the list's exclusive lock for a build and empties both markups.
template <class List>
class TableBuild {
public:
    // held_ is true only when Lock returns 0. On failure the markups stay as they were, and the
    // destructor does not call Unlock.
    explicit TableBuild(List& list) : list_(list), held_(list.Lock() == 0) {
        if (!held_) return;
        list_.tableHtml.clear();
        list_.detailsHtml.clear();
    }
    ~TableBuild() {
        if (held_) list_.Unlock();
    }
    TableBuild(const TableBuild&) = delete;
    TableBuild& operator=(const TableBuild&) = delete;
    // Lets each build test its guard and return false before it touches the list.
    explicit operator bool() const { return held_; }

private:
    List& list_;
    bool held_;
};

}  // namespace

// Shared by the process table's name cell, which escapes the result.
std::wstring processRowName(const ProcessItem& item) { return appendTextInParentheses(item.alternateName, item.name); }

// Returns false only when the lock is not taken. Each item gives a five-cell row (check box with
// its id, severity image, lead executable and file name, date, user) and a details span.
// buildRemovalDetailsHtml builds that span from the item's texts, with characteristics passed
// through.
bool buildQuarantineTable(CQuarantineArray& list, bool agentRunning, CharacteristicRows& characteristics) {
    TableBuild<CQuarantineArray> build(list);
    if (!build) return false;
    std::wstring& table = list.tableHtml;
    appendTableOpen(table, list, QUARANTINE_HEADER);
    if (!agentRunning) {
        appendMessageRow(table, MSG_TABLE_AGENT_STOPPED);
    } else {
        for (int i = 0; i < list.GetCount(); ++i) {
            QuarantineItem& item = *list.GetAt(i);
            appendRowOpen(table, i);
            appendCell(table, i, 1, checkBoxHtml(item.id), true);
            appendCell(table, i, 2, makeStatusImageHtml(static_cast<int>(item.severity)));
            // Free-text cells are escaped here; checkBoxHtml escapes the id itself.
            appendCell(table, i, 3, escaped(appendTextInParentheses(item.leadExecutableName, item.fileName)));
            appendCell(table, i, 4, dateSpan(item.date));
            appendCell(table, i, 5, escaped(item.user));
            appendRowClose(table);
            const RemovedItemTexts texts{item.detailsText, item.path, item.fileName, item.leadExecutablePath,
                                         item.leadExecutableName};
            appendDetailsSpan(list.detailsHtml, i, buildRemovalDetailsHtml(texts, characteristics, item.removalSummary));
        }
    }
    appendTableClose(table);
    return true;
}

// Has the same shape as the quarantine table, with a status_1 image in every row and details from
// the item's own BuildDetailsHtml. A list whose IsReceived is false shows MSG_TABLE_NOT_RECEIVED
// instead of rows.
bool buildAllowedTable(CTrusteesArray& list, bool agentRunning) {
    TableBuild<CTrusteesArray> build(list);
    if (!build) return false;
    std::wstring& table = list.tableHtml;
    appendTableOpen(table, list, ALLOWED_HEADER);
    if (!agentRunning) {
        appendMessageRow(table, MSG_TABLE_AGENT_STOPPED);
    } else if (!list.IsReceived()) {
        appendMessageRow(table, MSG_TABLE_NOT_RECEIVED);
    } else {
        for (int i = 0; i < list.GetCount(); ++i) {
            const TrusteeItem& item = *list.GetAt(i);
            appendRowOpen(table, i);
            appendCell(table, i, 1, checkBoxHtml(item.id), true);
            // Fixed at status_1.png, the image that processLevel gives an allowed process.
            appendCell(table, i, 2, L"<img src=\"status_1.png\" height=\"15\">");
            appendCell(table, i, 3, escaped(item.GetName()));
            appendCell(table, i, 4, dateSpan(item.date));
            appendCell(table, i, 5, escaped(item.user));
            appendRowClose(table);
            std::wstring details;
            item.BuildDetailsHtml(details);
            appendDetailsSpan(list.detailsHtml, i, details);
        }
    }
    appendTableClose(table);
    return true;
}

bool buildProcessTable(CProcessArray& list, bool agentRunning) {
    TableBuild<CProcessArray> build(list);
    if (!build) return false;
    std::wstring& table = list.tableHtml;
    appendTableOpen(table, list, PROCESS_HEADER);
    if (!agentRunning) {
        appendMessageRow(table, MSG_TABLE_AGENT_STOPPED);
    } else if (!list.IsReceived()) {
        appendMessageRow(table, MSG_TABLE_NOT_RECEIVED);
    } else {
        for (int i = 0; i < list.GetCount(); ++i) {
            const ProcessItem& item = *list.GetAt(i);
            // Items pending a stop get no row, but later rows keep their list index i, so the ids
            // can skip numbers. With item 1 pending, the rows are 0 and 2; with item 0 pending, no
            // row has the selected class.
            if (item.pendingAction == PENDING_STOP) continue;
            const std::wstring pid = std::to_wstring(item.processId);
            // The low 32 bits of processTime go to dwLowDateTime and the high 32 bits to
            // dwHighDateTime.
            const os::FILETIME time{static_cast<os::DWORD>(item.processTime & 0xFFFFFFFFu),
                                    static_cast<os::DWORD>(item.processTime >> 32)};
            std::wstring timeSpan;
            makeFileTimeSpanHtml(time, timeSpan);
            appendRowOpen(table, i);
            // The process id serves as both the check box's id and the PID column's text; being
            // digits only, it is written unescaped in the PID cell.
            appendCell(table, i, 1, checkBoxHtml(pid), true);
            appendCell(table, i, 2, L"<img src=\"status_" + std::to_wstring(processLevel(item)) + L".png\" height=\"15\">");
            appendCell(table, i, 3, pid);
            appendCell(table, i, 4, escaped(processRowName(item)));
            appendCell(table, i, 5, timeSpan);
            appendRowClose(table);
            std::wstring details;
            // Process details come from the list, given the item, not from the item itself.
            list.BuildDetailsHtml(item, details);
            appendDetailsSpan(list.detailsHtml, i, details);
        }
    }
    appendTableClose(table);
    return true;
}

// Has no agent or received check, so it always writes every item. The icon's src is the item's
// escaped listResource, while the details span takes item.detail as it is.
bool buildActivityTable(CActivityArray& list) {
    TableBuild<CActivityArray> build(list);
    if (!build) return false;
    std::wstring& table = list.tableHtml;
    appendTableOpen(table, list, ACTIVITY_HEADER);
    for (int i = 0; i < list.GetCount(); ++i) {
        const ActivityItem& item = *list.GetAt(i);
        appendRowOpen(table, i);
        appendCell(table, i, 1, L"<img src=\"" + escaped(item.listResource) + L"\">");
        appendCell(table, i, 2, dateSpan(item.date));
        appendCell(table, i, 3, escaped(item.listText));
        appendRowClose(table);
        appendDetailsSpan(list.detailsHtml, i, item.detail);
    }
    appendTableClose(table);
    return true;
}

}  // namespace tray
