// The control centre's tables as the pages receive them: the whole markup of each list page for
// an agent that does not run, a list not yet received, an empty list and two rows; a process
// waiting for its stop left out with its number kept; hostile names and ids escaped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tray/foundation/SampleTexts.h"
#include "tray/models/RecordingAgent.h"
#include "control-center/ControlCenterTables.h"

namespace {

using tray::ProcessItem;
using tray::QuarantineItem;
using tray::TrusteeItem;

// The characteristics table of a report, without rows.
class NoCharacteristics : public tray::CharacteristicRows {
public:
    void AppendRowsHtml(const std::vector<std::wstring>&, std::wstring&) override {}
};

// Every expected table is OPEN, then the header cells, then BODY, then the rows, then CLOSE. The
// comparisons are of whole strings, so each character here must match what the builders emit.
const std::wstring OPEN = L"<div id=\"Layer3\" class=\"Layer3\"><table cellpadding=\"0\" cellspacing=\"0\" ID=\"Table1\">"
                          L"<thead class=\"fixedHeader\" id=\"fixedHeader\"><tr>";
const std::wstring BODY = L"</tr></thead><tbody class=\"scrollContent\">";
const std::wstring CLOSE = L"</tbody></table></div>";
// The arrow marks the column a list is sorted by. Quarantine and activity show it on Date as DOWN,
// the allowed list on File as UP, and processes on PID as UP.
const std::wstring UP = L"<img border=\"0\" src=\"sort_arrow_up.gif\">";
const std::wstring DOWN = L"<img border=\"0\" src=\"sort_arrow_down.gif\">";
// The date cell expected for items that carry no date: an empty title and empty text.
const std::wstring NO_DATE = L"<span style=\"cursor:pointer\" title=\"\"></span>";

// A header cell with no mouse handler and no id. It is used for the checkbox column and, outside
// the process list, for Level.
std::wstring plainCell(const std::wstring& width, const std::wstring& text) {
    return L"<th width=\"" + width + L"\" height=\"22\" class=\"tableheader\"><span>" + text + L"</span></th>";
}
// A clickable header cell: pressing it resets the selected row, and its id names the sort it asks
// for.
std::wstring sortCell(const std::wstring& width, const std::wstring& text, const std::wstring& title,
                      const std::wstring& id) {
    return L"<th width=\"" + width + L"\" height=\"22\" class=\"tableheader\" onMouseDown=\"MM_resetSelectRow()\">"
           L"<span style=\"cursor:pointer; white-space: nowrap;\" title=\"" + title + L"\" id=\"" + id + L"\">" + text +
           L"</span></th>";
}
// The one row shown instead of items, spanning five columns and carrying STOPPED or WAITING.
std::wstring messageRow(const std::wstring& text) {
    return L"<tr><td width=\"414\" colspan=5 align=\"center\" class=\"tablerows\">" + text + L"</td></tr>";
}
// The row and column form the cell id, so cell(2, 3, ...) has id row2_3. The checkbox column is
// centred. Only row index 0 gets tablerowsselected, so a row at index 2 stays plain even when it
// is the second row shown.
std::wstring cell(int row, int column, const std::wstring& content, bool checkBox = false) {
    return L"<td id=\"row" + std::to_wstring(row) + L"_" + std::to_wstring(column) + L"\" align=\"" +
           (checkBox ? L"middle" : L"left") + L"\" valign=\"middle\" class=\"" +
           (row == 0 ? L"tablerowsselected" : L"tablerows") + L"\" style=\"cursor:pointer;\">" + content + L"</td>";
}

// Widths differ slightly between tables, such as 24 here and 25 in the allowed list. They are
// copied exactly because a single character off fails the comparison.
const std::wstring QUARANTINE_HEADER = plainCell(L"24", L"&nbsp;") + plainCell(L"46", L"Level") +
                                       sortCell(L"141", L"File", L"Sort by file name", L"SortByFile") +
                                       sortCell(L"98", L"Date" + DOWN, L"Sort by date", L"SortByDate") +
                                       sortCell(L"72", L"User", L"Sort by user", L"SortByUser");
const std::wstring ALLOWED_HEADER = plainCell(L"25", L"&nbsp;") + plainCell(L"46", L"Level") +
                                    sortCell(L"139", L"File" + UP, L"Sort by file name", L"SortByFile") +
                                    sortCell(L"98", L"Date", L"Sort by date", L"SortByDate") +
                                    sortCell(L"71", L"User", L"Sort by user", L"SortByUser");
// Level is sortable only in the process list, which also adds a PID column.
const std::wstring PROCESS_HEADER = plainCell(L"24", L"&nbsp;") +
                                    sortCell(L"47", L"Level", L"Sort by level", L"SortByLevel") +
                                    sortCell(L"36", L"PID" + UP, L"Sort by process ID", L"SortByPid") +
                                    sortCell(L"209", L"File", L"Sort by file name", L"SortByFile") +
                                    sortCell(L"98", L"Date", L"Sort by date", L"SortByDate");
const std::wstring ACTIVITY_HEADER = plainCell(L"24", L"&nbsp;") +
                                     sortCell(L"98", L"Date" + DOWN, L"Sort by date", L"SortByDate") +
                                     sortCell(L"292", L"Event", L"Sort by event", L"SortByEvent");
const std::wstring STOPPED = L"The protection service is not running.";
const std::wstring WAITING = L"Loading the list ...";

// Each test gets fresh lists that all report to one recording agent.
class ControlCenterTables : public ::testing::Test {
protected:
    // The path is derived from the name, so a.exe gets c:\tools\a.exe. The expected rows show
    // name, id and user but never the path.
    std::unique_ptr<TrusteeItem> trustee(const std::wstring& id, const std::wstring& name, const std::wstring& user) {
        auto item = std::make_unique<TrusteeItem>();
        item->id = id;
        item->name = name;
        item->path = L"c:\\tools\\" + name;
        item->user = user;
        return item;
    }
    // pending stays 0 unless a test passes tray::PENDING_STOP to have the row left out.
    std::unique_ptr<ProcessItem> process(std::uint32_t id, const std::wstring& name, std::uint32_t pending = 0) {
        auto item = std::make_unique<ProcessItem>();
        item->processId = id;
        item->name = name;
        item->pendingAction = pending;
        return item;
    }

    traytest::SampleTexts texts;
    traytest::RecordingAgent agent;
    // The process array takes the characteristics by reference. Members are built in declaration
    // order, so characteristics must stay above processes.
    tray::CCharacteristics characteristics{agent};
    tray::CQuarantineArray quarantine{agent};
    tray::CTrusteesArray allowed{agent};
    tray::CProcessArray processes{agent, characteristics};
    tray::CActivityArray activity;
    // Passed to the quarantine builder so that no characteristic rows enter its output.
    NoCharacteristics noRows;
};

// The false argument means the agent is not running. The list's item then gives no row and no
// details, only the stopped message.
TEST_F(ControlCenterTables, AnAgentThatDoesNotRunGivesOneRowThatSaysSo) {
    quarantine.Add(std::make_unique<QuarantineItem>(L"q1"));
    ASSERT_TRUE(tray::buildQuarantineTable(quarantine, false, noRows));
    EXPECT_EQ(quarantine.tableHtml, OPEN + QUARANTINE_HEADER + BODY + messageRow(STOPPED) + CLOSE);
    EXPECT_EQ(quarantine.detailsHtml, L"");

    // This list is complete after EndOfList, yet the stopped message still wins over its item.
    allowed.Add(trustee(L"t1", L"a.exe", L"ann"));
    allowed.EndOfList(nullptr);
    ASSERT_TRUE(tray::buildAllowedTable(allowed, false));
    EXPECT_EQ(allowed.tableHtml, OPEN + ALLOWED_HEADER + BODY + messageRow(STOPPED) + CLOSE);

    // This list was never received, and the stopped message also takes precedence over the waiting
    // one.
    ASSERT_TRUE(tray::buildProcessTable(processes, false));
    EXPECT_EQ(processes.tableHtml, OPEN + PROCESS_HEADER + BODY + messageRow(STOPPED) + CLOSE);
}

TEST_F(ControlCenterTables, AListNotYetReceivedSaysItIsComingAndAnEmptyOneHasAnEmptyBody) {
    // Without EndOfList, the allowed and process lists show the waiting row.
    ASSERT_TRUE(tray::buildAllowedTable(allowed, true));
    EXPECT_EQ(allowed.tableHtml, OPEN + ALLOWED_HEADER + BODY + messageRow(WAITING) + CLOSE);
    ASSERT_TRUE(tray::buildProcessTable(processes, true));
    EXPECT_EQ(processes.tableHtml, OPEN + PROCESS_HEADER + BODY + messageRow(WAITING) + CLOSE);

    // EndOfList with no items marks the list as received and empty, so the body holds no row at
    // all.
    allowed.EndOfList(nullptr);
    processes.EndOfList(nullptr);
    ASSERT_TRUE(tray::buildAllowedTable(allowed, true));
    EXPECT_EQ(allowed.tableHtml, OPEN + ALLOWED_HEADER + BODY + CLOSE);
    ASSERT_TRUE(tray::buildProcessTable(processes, true));
    EXPECT_EQ(processes.tableHtml, OPEN + PROCESS_HEADER + BODY + CLOSE);
    // The quarantine list has no waiting row: it is empty until its items come.
    ASSERT_TRUE(tray::buildQuarantineTable(quarantine, true, noRows));
    EXPECT_EQ(quarantine.tableHtml, OPEN + QUARANTINE_HEADER + BODY + CLOSE);
    // The activity builder takes no running flag; an empty activity list gives an empty body.
    ASSERT_TRUE(tray::buildActivityTable(activity));
    EXPECT_EQ(activity.tableHtml, OPEN + ACTIVITY_HEADER + BODY + CLOSE);
}

TEST_F(ControlCenterTables, TwoAllowedItemsAreTwoRowsTheFirstSelectedWithItsDetailsOpen) {
    allowed.Add(trustee(L"t1", L"a.exe", L"ann"));
    allowed.Add(trustee(L"t2", L"b.exe", L"bob"));
    allowed.EndOfList(nullptr);
    ASSERT_TRUE(tray::buildAllowedTable(allowed, true));
    // Both trustee rows carry this same image because the helper sets nothing that tells them
    // apart.
    const std::wstring image = L"<img src=\"status_1.png\" height=\"15\">";
    EXPECT_EQ(allowed.tableHtml,
              OPEN + ALLOWED_HEADER + BODY + L"<tr onMouseDown=\"MM_selectRow(0)\">" +
                  cell(0, 1, L"<input type=\"checkbox\" value=\"off\" id=\"t1\">", true) + cell(0, 2, image) +
                  cell(0, 3, L"a.exe") + cell(0, 4, NO_DATE) + cell(0, 5, L"ann") + L"</tr>" +
                  L"<tr onMouseDown=\"MM_selectRow(1)\">" +
                  cell(1, 1, L"<input type=\"checkbox\" value=\"off\" id=\"t2\">", true) + cell(1, 2, image) +
                  cell(1, 3, L"b.exe") + cell(1, 4, NO_DATE) + cell(1, 5, L"bob") + L"</tr>" + CLOSE);
    // Each item builds its own details, and the table wraps them in spans numbered by index. Only
    // details0 is expanded, which matches row 0 being the selected one.
    std::wstring first;
    std::wstring second;
    allowed.GetAt(0)->BuildDetailsHtml(first);
    allowed.GetAt(1)->BuildDetailsHtml(second);
    EXPECT_EQ(allowed.detailsHtml, L"<span id=\"details0\" class=\"expanded\">" + first +
                                       L"</span><span id=\"details1\" class=\"collapsed\">" + second + L"</span>");
}

TEST_F(ControlCenterTables, AProcessWaitingForItsStopIsLeftOutAndTheNextKeepsItsNumber) {
    processes.Add(process(10, L"first.exe"));
    // This row is left out, but the third item keeps index 2 in MM_selectRow, in its cell ids and
    // in details2. Shown rows therefore stay tied to their positions in the array.
    processes.Add(process(20, L"stopping.exe", tray::PENDING_STOP));
    auto third = process(30, L"third.exe");
    // A flagged item shows status_4 instead of status_2. Its alternate name follows the name
    // inside parentheses written as &#40; and &#41;.
    third->flagged = true;
    third->alternateName = L"real.exe";
    processes.Add(std::move(third));
    processes.EndOfList(nullptr);
    ASSERT_TRUE(tray::buildProcessTable(processes, true));
    // A process without a date shows Not available, unlike the empty NO_DATE cell of the other
    // lists.
    const std::wstring never = L"<span style=\"cursor:pointer\" title=\"Not available\">Not available</span>";
    EXPECT_EQ(processes.tableHtml,
              OPEN + PROCESS_HEADER + BODY + L"<tr onMouseDown=\"MM_selectRow(0)\">" +
                  cell(0, 1, L"<input type=\"checkbox\" value=\"off\" id=\"10\">", true) +
                  cell(0, 2, L"<img src=\"status_2.png\" height=\"15\">") + cell(0, 3, L"10") +
                  cell(0, 4, L"first.exe") + cell(0, 5, never) + L"</tr>" + L"<tr onMouseDown=\"MM_selectRow(2)\">" +
                  cell(2, 1, L"<input type=\"checkbox\" value=\"off\" id=\"30\">", true) +
                  cell(2, 2, L"<img src=\"status_4.png\" height=\"15\">") + cell(2, 3, L"30") +
                  cell(2, 4, L"third.exe&#40;real.exe&#41;") + cell(2, 5, never) + L"</tr>" + CLOSE);
    EXPECT_NE(processes.detailsHtml.find(L"<span id=\"details2\" class=\"collapsed\">"), std::wstring::npos);
    // The left-out process gets no details span either.
    EXPECT_EQ(processes.detailsHtml.find(L"details1"), std::wstring::npos);
}

TEST_F(ControlCenterTables, HostileNamesAndIdsCannotLeaveTheirCellsOrAttributes) {
    const std::wstring hostile = L"<img src=x onerror=alert(1)>.exe";
    // The angle brackets and parentheses become entities; the text between them is kept as it is.
    const std::wstring escaped = L"&lt;img src=x onerror=alert&#40;1&#41;&gt;.exe";
    processes.Add(process(7, hostile));
    processes.EndOfList(nullptr);
    ASSERT_TRUE(tray::buildProcessTable(processes, true));
    EXPECT_NE(processes.tableHtml.find(cell(0, 4, escaped)), std::wstring::npos);
    // The raw string must appear nowhere in the markup, not only in the name cell.
    EXPECT_EQ(processes.tableHtml.find(hostile), std::wstring::npos);

    // A quote in an id must not close the attribute, so it becomes &quot;.
    auto item = std::make_unique<QuarantineItem>(L"q\"><script>x()</script>");
    item->fileName = hostile;
    item->user = L"<b>eve</b>";
    // Severity 3 gives status_3.png, and quarantine images carry no height attribute.
    item->severity = 3;
    quarantine.Add(std::move(item));
    ASSERT_TRUE(tray::buildQuarantineTable(quarantine, true, noRows));
    EXPECT_EQ(quarantine.tableHtml,
              OPEN + QUARANTINE_HEADER + BODY + L"<tr onMouseDown=\"MM_selectRow(0)\">" +
                  cell(0, 1, L"<input type=\"checkbox\" value=\"off\" id=\"q&quot;&gt;&lt;script&gt;x&#40;&#41;&lt;/script&gt;\">",
                       true) +
                  cell(0, 2, L"<img src=\"status_3.png\">") + cell(0, 3, escaped) + cell(0, 4, NO_DATE) +
                  cell(0, 5, L"&lt;b&gt;eve&lt;/b&gt;") + L"</tr>" + CLOSE);

    // In the expected output, listResource becomes the image source as given, and listText is
    // escaped. The detail text enters the details span unchanged, with its bold tags kept.
    auto row = std::make_unique<tray::ActivityItem>();
    row->listResource = L"ev.png";
    row->listText = hostile;
    row->detail = L"<b>details</b>";
    // PushFront puts the row at index 0, so it is the selected one with expanded details.
    activity.PushFront(std::move(row));
    ASSERT_TRUE(tray::buildActivityTable(activity));
    EXPECT_EQ(activity.tableHtml, OPEN + ACTIVITY_HEADER + BODY + L"<tr onMouseDown=\"MM_selectRow(0)\">" +
                                      cell(0, 1, L"<img src=\"ev.png\">") + cell(0, 2, NO_DATE) + cell(0, 3, escaped) +
                                      L"</tr>" + CLOSE);
    EXPECT_EQ(activity.detailsHtml, L"<span id=\"details0\" class=\"expanded\"><b>details</b></span>");
}

TEST_F(ControlCenterTables, AListHeldElsewhereKeepsItsOldMarkup) {
    // The builder must give up when another holder has the list's lock, returning false and
    // leaving the old markup in place.
    tray::CTrusteesArray held{agent, tray::steadyClock(), 10};
    held.tableHtml = L"old";
    {
        // Status 0 is asserted, so the hold is known to be taken before the other thread tries.
        tray::ExclusiveHold hold(held.lock());
        ASSERT_EQ(hold.status(), 0u);
        // The attempt runs on its own thread so that it comes from a holder other than this one,
        // and join waits for it before the hold ends.
        std::thread other([&] { EXPECT_FALSE(tray::buildAllowedTable(held, true)); });
        other.join();
    }
    // After the hold is released at the end of the block, the markup is still the old one.
    EXPECT_EQ(held.tableHtml, L"old");
}

}  // namespace
