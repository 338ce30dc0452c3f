/*
 * Drives buildRemovalDetailsHtml with documents built by removalDocument and checks the exact
 * markup it returns. The result is a summary of counts, which is also written to the caller's
 * string and starts the result, followed by sections of processes, files and registry entries,
 * with each file or process in a collapsible block. Each test holds a ReportSettings, so dates,
 * language and locale stay fixed while it runs. Characteristics rows come through the
 * CharacteristicRows interface, faked by KnownCharacteristics, or through LockedCharacteristicRows
 * over FakeTable, which records its lock calls and lookups in order. The helpers open, span, link
 * and registryLine build the expected markup piece by piece.
 */
#include "reports/RemovalDetailsReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/ThreadSafety.h"
#include "tray/reports/ReportFixture.h"
#include "utility/StringConversion.h"

namespace {

using traytest::removalDocument;

// A characteristics table that knows identifiers 7 and 8.
class KnownCharacteristics : public tray::CharacteristicRows {
public:
    // Appends one row per identifier, in the order given, so a repeated 7 gives two rows. Any
    // other identifier, such as 99 or a characteristic with no id, adds nothing, which is why the
    // deleted-file case shows only the log-on row.
    void AppendRowsHtml(const std::vector<std::wstring>& identifiers, std::wstring& out) override {
        for (const std::wstring& identifier : identifiers) {
            if (identifier == L"7") out += L"<tr><td>Starts at log-on</td></tr>";
            if (identifier == L"8") out += L"<tr><td>Hides its window</td></tr>";
        }
    }
};

// The markup the report is made of, as the page receives it.
std::wstring open(const std::wstring& label) {
    // The label is put in quotes inside a clickable anchor whose DIV starts hidden. The DIV is
    // left open here, and each expected block closes it with </DIV> after its lines.
    return L"<A style=\"cursor:pointer\" onClick=\"Toggle(this)\"><IMG align=left SRC=\"plus.gif\">&nbsp;\"" + label +
           L"\"<br></A><DIV style=\"display:none; padding:6px;\">";
}
// The tooltip carries the escaped full path and the text carries the file name, as in
// span(L"C&#58;&#92;Windows&#92;notepad.exe", L"notepad.exe").
std::wstring span(const std::wstring& title, const std::wstring& text) {
    return L"<span title=\"" + title + L"\">" + text + L"</span>";
}
// The shown name is the plain file name, while the query carries it with each dot as %2E, so
// notepad.exe becomes notepad%2Eexe. The link is the last line of a block, just before </DIV>.
std::wstring link(const std::wstring& encoded, const std::wstring& shown) {
    return L"&nbsp;&nbsp;&nbsp;<span class=\"collapsed\">mirel_custom_link</span><span style=\"cursor:pointer; "
           L"text-decoration: underline; font-weight: bold;\" id=\"mirel_custom_link\" "
           L"customHRef=https://www.kwz.example/support?text=" +
           encoded + L">Learn more about " + shown + L"</span><br>";
}
// A registry path appears twice, as the tooltip and as text between &quot; marks. It is already
// lower-cased with backslashes as &#92;, so HKLM, Software\Test and Run become
// hklm&#92;software&#92;test&#92;run.
std::wstring registryLine(const std::wstring& escapedPath) {
    return span(escapedPath, L"&quot;" + escapedPath + L"&quot;") + L"<br>";
}
// Counts of zero take the plural forms. This is what the summary holds when nothing is counted,
// and it is the whole result when no section has entries.
const std::wstring ZERO_SUMMARY =
    L"0 processes were stopped.<br>0 files were deleted.<br>0 registry entries were deleted.<br>";

// One stopped process with an id and a creation time; the stop time inside processKilled never
// reaches the output.
const std::wstring NOTEPAD =
    L"<processNode><path>C:\\Windows\\notepad.exe</path><processId>42</processId>"
    L"<creationTime>2009-01-15T10:20:30Z</creationTime><processKilled><time>2009-01-15T10:21:00Z</time>"
    L"</processKilled></processNode>";
// The creation time 2009-01-15T10:20:30Z prints as 1/15/2009 10&#58;20&#58;30 AM under the
// settings' UTC zone and fixed locale, with its colons escaped like the path's.
const std::wstring NOTEPAD_BLOCK = open(span(L"C&#58;&#92;Windows&#92;notepad.exe", L"notepad.exe")) +
                                   L"&nbsp;&nbsp;Process ID: 42<br>&nbsp;&nbsp;Started: 1/15/2009 10&#58;20&#58;30 AM<br>" +
                                   link(L"notepad%2Eexe", L"notepad.exe") + L"</DIV>";

const std::wstring HKLM_RUN = L"hklm&#92;software&#92;test&#92;run";
// Two entries are deleted and two fail. Only the deleted value and the deleted key are counted,
// which gives 2 registry entries in the deleted-file case.
const std::wstring REGISTRY_ENTRIES =
    L"<registryValueDeleted><root>HKLM</root><key>Software\\Test</key><name>Run</name></registryValueDeleted>"
    L"<registryKeyDeleted><root>HKCU</root><key>Software\\Vendor</key></registryKeyDeleted>"
    L"<deleteRegistryValueError><root>HKLM</root><key>K</key><name>V</name><description>Denied</description>"
    L"</deleteRegistryValueError><deleteRegistryKeyError><root>HKLM</root><key>K</key><description>Denied</description>"
    L"</deleteRegistryKeyError>";
const std::wstring SERVICES =
    L"<serviceRemoved><name>svc</name><displayName>My Service</displayName></serviceRemoved>"
    L"<removeServiceError><name>svc2</name><description>Busy</description></removeServiceError>";
// A removed service shows its display name with its name in parentheses. The removeServiceError
// becomes a separate "Service not removed" line in the deleted file's block but not in the
// undeleted one's.
const std::wstring SERVICES_REMOVED = L"&nbsp;Services removed:<br>&nbsp;&nbsp;&nbsp;\"My Service (svc)\"<br>";

struct Case {
    const char* name;
    std::wstring nodes;
    std::wstring html;
};

// The item's own path and name show in the output only in the lead-program test, where a process
// at the same path, ignoring case, is paired with the lead program.
tray::RemovedItemTexts itemWithDetails(const std::wstring& details) {
    tray::RemovedItemTexts item;
    item.detailsText = details;
    item.path = L"C:\\Temp\\Dropper.exe";
    item.fileName = L"Dropper.exe";
    return item;
}

// Hidden stopped processes are neither counted nor listed, whether hideFromUser is empty or holds
// 1. A process that could not be stopped is listed despite hideFromUser, is not counted, and shows
// its error line before its id. A missing creationTime leaves Started blank, and escaped text in
// the document stays escaped in the output.
TEST(RemovalDetailsReport, RendersTheSummaryAndTheSectionsOfEachOutcome) {
    traytest::ReportSettings settings;
    KnownCharacteristics characteristics;
    // The cases also fix the order of sections: a deleted file's section comes before Registry
    // entries deleted, and that comes before Files that could not be deleted. Inside a deleted
    // file's block, characteristics, services, registry deletions and registry errors follow one
    // another before the link. A file that was not deleted gets neither link nor registry lines,
    // but its registry deletions still count.
    const Case cases[] = {
        {"no process and no file", L"", ZERO_SUMMARY},
        {"one stopped process", NOTEPAD,
         L"1 process was stopped.<br>0 files were deleted.<br>0 registry entries were deleted.<br>"
         L"<b>Process stopped</b><br>" + NOTEPAD_BLOCK},
        {"two stopped processes", NOTEPAD + NOTEPAD,
         L"2 processes were stopped.<br>0 files were deleted.<br>0 registry entries were deleted.<br>"
         L"<b>Processes stopped</b><br>" + NOTEPAD_BLOCK + NOTEPAD_BLOCK},
        {"a stopped process the agent hides, empty or not",
         L"<processNode><path>C:\\a.exe</path><processKilled><time>t</time><hideFromUser/></processKilled></processNode>"
         L"<processNode><path>C:\\b.exe</path><processKilled><time>t</time><hideFromUser>1</hideFromUser>"
         L"</processKilled></processNode>",
         ZERO_SUMMARY},
        {"a process not stopped is listed even when hidden, with its error as text",
         L"<processNode><path>C:\\a.exe</path><processId>&lt;b&gt;7&lt;/b&gt;</processId><processKilled><time/>"
         L"<hideFromUser/></processKilled><killProcessError><description>Access &lt;denied&gt;</description>"
         L"</killProcessError><characteristics><characteristic id=\"8\"/></characteristics></processNode>",
         ZERO_SUMMARY + L"<b>Processes that could not be stopped</b><br>" + open(span(L"C&#58;&#92;a.exe", L"a.exe")) +
             L"&nbsp;Error: Access &lt;denied&gt;<br>&nbsp;&nbsp;Process ID: &lt;b&gt;7&lt;/b&gt;<br>"
             L"&nbsp;&nbsp;Started: <br>&nbsp;&nbsp;Characteristics:<br><table border=\"0\" cellspacing=\"0\" "
             L"cellpadding=\"0\"><tr><td>Hides its window</td></tr></table>" +
             link(L"a%2Eexe", L"a.exe") + L"</DIV>"},
        {"a deleted file with everything the agent did",
         L"<fileNode><path>C:\\Temp\\b.exe</path><fileDeleted><time>t</time></fileDeleted><characteristics>"
         L"<characteristic id=\"7\"/><characteristic id=\"99\"/><characteristic/></characteristics>" +
             SERVICES + REGISTRY_ENTRIES + L"</fileNode>",
         L"0 processes were stopped.<br>1 file was deleted.<br>2 registry entries were deleted.<br>"
         L"<b>File deleted</b><br>" + open(span(L"C&#58;&#92;Temp&#92;b.exe", L"b.exe")) +
             L"&nbsp;&nbsp;Characteristics:<br><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"
             L"<tr><td>Starts at log-on</td></tr></table>" + SERVICES_REMOVED +
             L"&nbsp;&nbsp;&nbsp;Service not removed: Busy (svc2)<br>&nbsp;&nbsp;&nbsp;Registry entries deleted:<br>"
             L"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" + registryLine(HKLM_RUN) + L"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" +
             registryLine(L"hkcu&#92;software&#92;vendor") +
             L"&nbsp;&nbsp;&nbsp;<font color=red>Registry entries that could not be deleted:</font><br>"
             L"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Denied: " + registryLine(L"hklm&#92;k&#92;v") +
             L"&nbsp;&nbsp;&nbsp;Registry entries that could not be deleted:<br> &nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Denied: " +
             registryLine(L"hklm&#92;k") + link(L"b%2Eexe", L"b.exe") + L"</DIV>" +
             L"<b>Registry entries deleted</b><br>" + registryLine(HKLM_RUN) +
             registryLine(L"hkcu&#92;software&#92;vendor")},
        {"a file not deleted shows its block up to its services; its registry entries still count",
         L"<fileNode><path>C:\\Temp\\a.dll</path><fileDeleted><time></time></fileDeleted><deleteFileError>"
         L"<description>In use</description></deleteFileError>" + SERVICES +
             L"<registryValueDeleted><root>HKLM</root><key>Software\\Test</key><name>Run</name></registryValueDeleted>"
             L"</fileNode>",
         L"0 processes were stopped.<br>0 files were deleted.<br>1 registry entry was deleted.<br>"
         L"<b>Registry entry deleted</b><br>" + registryLine(HKLM_RUN) + L"<b>Files that could not be deleted</b><br>" +
             open(span(L"C&#58;&#92;Temp&#92;a.dll", L"a.dll")) + L"&nbsp;Error: In use<br>" + SERVICES_REMOVED +
             L"</DIV>"},
        {"an unknown characteristic leaves the heading and an empty table",
         L"<fileNode><path>x.sys</path><fileDeleted><time>t</time></fileDeleted><characteristics>"
         L"<characteristic id=\"99\"/></characteristics></fileNode>",
         L"0 processes were stopped.<br>1 file was deleted.<br>0 registry entries were deleted.<br>"
         L"<b>File deleted</b><br>" + open(span(L"x.sys", L"x.sys")) +
             L"&nbsp;&nbsp;Characteristics:<br><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"></table>" +
             link(L"x%2Esys", L"x.sys") + L"</DIV>"},
        {"hostile names are shown as text",
         L"<fileNode><path>C:\\x\\&lt;img src=x onerror=alert(1)&gt;.exe</path><deleteFileError><description>"
         L"&lt;script&gt;alert('x')&lt;/script&gt;</description></deleteFileError></fileNode>",
         ZERO_SUMMARY + L"<b>Files that could not be deleted</b><br>" +
             open(span(L"C&#58;&#92;x&#92;&lt;img src=x onerror=alert&#40;1&#41;&gt;.exe",
                       L"&lt;img src=x onerror=alert&#40;1&#41;&gt;.exe")) +
             L"&nbsp;Error: &lt;script&gt;alert&#40;&#39;x&#39;&#41;&lt;/script&gt;<br></DIV>"},
    };
    // summary starts out non-empty, so the second check proves the counts replace it rather than
    // being appended, and that the result begins with exactly those counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring summary = L"previous";
        const std::wstring html =
            tray::buildRemovalDetailsHtml(itemWithDetails(removalDocument(c.nodes)), characteristics, summary);
        // The wide result is converted to UTF-8 only so that a failure message prints it readably.
        EXPECT_EQ(html, c.html) << vq::wideToUtf8(html);
        EXPECT_EQ(html.compare(0, summary.size(), summary), 0) << vq::wideToUtf8(summary);
    }
}

TEST(RemovalDetailsReport, LabelsTheItemsOwnProcessWithTheLeadProgramWhenThereIsOne) {
    traytest::ReportSettings settings;
    KnownCharacteristics characteristics;
    // Paths are compared without case, so c:\temp\dropper.EXE matches the item's
    // C:\Temp\Dropper.exe.
    const std::wstring process =
        L"<processNode><path>c:\\temp\\dropper.EXE</path><processKilled><time>t</time></processKilled></processNode>";
    // A stopped process with no id or creation time still gets both lines, left blank.
    const std::wstring lines = L"&nbsp;&nbsp;Process ID: <br>&nbsp;&nbsp;Started: <br>";
    struct PairCase {
        const char* name;
        std::wstring leadPath;
        std::wstring leadName;
        std::wstring block;
    };
    const PairCase cases[] = {
        {"with a lead program", L"C:\\Windows\\explorer.exe", L"explorer.exe",
         open(span(L"C&#58;&#92;Windows&#92;explorer.exe", L"explorer.exe") + L" (" +
              span(L"C&#58;&#92;Temp&#92;Dropper.exe", L"Dropper.exe") + L")") +
             lines + link(L"explorer%2Eexe", L"explorer.exe") + L"</DIV>"},
        {"without its path", L"", L"explorer.exe",
         open(span(L"c&#58;&#92;temp&#92;dropper.EXE", L"dropper.EXE")) + lines + link(L"dropper%2EEXE", L"dropper.EXE") +
             L"</DIV>"},
        {"without its name", L"C:\\Windows\\explorer.exe", L"",
         open(span(L"c&#58;&#92;temp&#92;dropper.EXE", L"dropper.EXE")) + lines + link(L"dropper%2EEXE", L"dropper.EXE") +
             L"</DIV>"},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With both lead fields set, the block is labelled with the lead program followed by the
        // item's own path in parentheses, and the link names the lead program. If either field is
        // empty, the process keeps its own path with its case as written.
        tray::RemovedItemTexts item = itemWithDetails(removalDocument(process));
        item.leadExecutablePath = c.leadPath;
        item.leadExecutableName = c.leadName;
        std::wstring summary;
        EXPECT_EQ(tray::buildRemovalDetailsHtml(item, characteristics, summary),
                  L"1 process was stopped.<br>0 files were deleted.<br>0 registry entries were deleted.<br>"
                  L"<b>Process stopped</b><br>" + c.block);
    }
}

TEST(RemovalDetailsReport, ShortensALongPathInTheToolTipAndBreaksItIntoLines) {
    traytest::ReportSettings settings;
    KnownCharacteristics characteristics;
    const std::wstring path = L"C:\\" + std::wstring(300, L'a') + std::wstring(297, L'z');
    // The first 248 characters, "..." and the last 249, then a line break after every 120.
    std::wstring shortened = path.substr(0, 248) + L"..." + path.substr(path.size() - 249);
    // Line breaks are placed by counting raw characters. The 500 shortened characters split into
    // four lines of 120 and one of 20, and pop_back drops the break after the last line.
    std::wstring title;
    for (std::size_t i = 0; i < shortened.size(); i += 120) title += shortened.substr(i, 120) + L"\n";
    title.pop_back();
    title.replace(0, 3, L"C&#58;&#92;");
    // The visible text is the whole 597-character file name; only the tooltip is shortened.
    const std::wstring name = std::wstring(300, L'a') + std::wstring(297, L'z');
    std::wstring summary;
    const std::wstring html = tray::buildRemovalDetailsHtml(
        itemWithDetails(removalDocument(L"<processNode><path>" + path + L"</path><processKilled><time>t</time>"
                                        L"</processKilled></processNode>")),
        characteristics, summary);
    EXPECT_NE(html.find(open(span(title, name))), std::wstring::npos) << vq::wideToUtf8(html);
}

// An empty details text gives a fixed message and leaves the caller's summary as it was, unlike a
// parsed document, which replaces it.
TEST(RemovalDetailsReport, AnItemWithoutDetailsGivesItsMessageAndKeepsItsSummary) {
    traytest::ReportSettings settings;
    KnownCharacteristics characteristics;
    std::wstring summary = L"previous";
    EXPECT_EQ(tray::buildRemovalDetailsHtml(itemWithDetails(L""), characteristics, summary),
              L"No removal details are available for this item.");
    EXPECT_EQ(summary, L"previous");
}

// A well-formed document with another root and namespace parses but yields no section. The result
// is the zero summary alone, the summary string receives the same text, and no failure message
// appears.
TEST(RemovalDetailsReport, ARestorationDocumentHasNothingToShow) {
    traytest::ReportSettings settings;
    KnownCharacteristics characteristics;
    std::wstring summary;
    EXPECT_EQ(tray::buildRemovalDetailsHtml(
                  itemWithDetails(traytest::restorationDocument(L"<log><fileRestored><path>C:\\x</path></fileRestored>"
                                                                L"</log>")),
                  characteristics, summary),
              ZERO_SUMMARY);
    EXPECT_EQ(summary, ZERO_SUMMARY);
}

// A characteristics table as the report's adapter sees it: its lock, its lookups, its rows.
class FakeTable {
public:
    // The lock's takes and releases, as the holds make them.
    class CAPABILITY("recorded lock") Lock {
    public:
        // Keeps only a reference to the table it records into; the reference is used at lock calls
        // only, which come after the table is fully built.
        explicit Lock(FakeTable& table) : table_(table) {}
        // Records each take of the lock. A return of 0 is success, and any other return is a
        // failed take, which lockFails selects.
        std::uint32_t lockShared() {
            table_.events.push_back(L"lock");
            return table_.lockFails ? 258 : 0;
        }
        void unlockShared() { table_.events.push_back(L"unlock"); }

    private:
        FakeTable& table_;
    };

    Lock& lock() { return lock_; }
    // Only identifier 5 is found, at index 2; every other identifier gives -1, and the adapter
    // appends no row for it.
    int FindByKey(const std::wstring& identifier) const { return identifier == L"5" ? 2 : -1; }
    // Records the index it was asked for, so the test sees each row being appended between the
    // lock and the unlock.
    void AppendRowHtml(std::wstring& out, int index) {
        events.push_back(L"row " + std::to_wstring(index));
        out += L"<tr><td>row " + std::to_wstring(index) + L"</td></tr>";
    }

    bool lockFails = false;
    std::vector<std::wstring> events;

private:
    Lock lock_{*this};
};

// Identifiers 5, 6, 5 give two rows for index 2 and none for 6, all inside one take and release of
// the lock. When the take fails, nothing is looked up and no unlock follows, yet the table's
// opening and closing tags still appear with nothing between them.
TEST(RemovalDetailsReport, TheTablesRowsAreLookedUpUnderItsReadLock) {
    traytest::ReportSettings settings;
    const std::wstring file = L"<fileNode><path>x.sys</path><fileDeleted><time>t</time></fileDeleted><characteristics>"
                              L"<characteristic id=\"5\"/><characteristic id=\"6\"/><characteristic id=\"5\"/>"
                              L"</characteristics></fileNode>";
    const std::wstring table = L"<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";
    struct LockCase {
        bool lockFails;
        std::wstring rows;
        std::vector<std::wstring> events;
    };
    for (const LockCase& c : {LockCase{false, L"<tr><td>row 2</td></tr><tr><td>row 2</td></tr>",
                                       {L"lock", L"row 2", L"row 2", L"unlock"}},
                              LockCase{true, L"", {L"lock"}}}) {
        SCOPED_TRACE(c.lockFails);
        FakeTable fake;
        fake.lockFails = c.lockFails;
        // buildRemovalDetailsHtml calls through this adapter, which takes the lock, looks each
        // identifier up with FindByKey and appends the rows it finds.
        tray::LockedCharacteristicRows<FakeTable> rows(fake);
        std::wstring summary;
        const std::wstring html = tray::buildRemovalDetailsHtml(itemWithDetails(removalDocument(file)), rows, summary);
        EXPECT_NE(html.find(table + c.rows + L"</table>"), std::wstring::npos) << vq::wideToUtf8(html);
        EXPECT_EQ(fake.events, c.events);
    }
}

using RemovalLogTest = traytest::ReportLogTest;

// Details that do not parse replace the whole result with the failure message, leave the summary
// untouched and write exactly one line to the tray log.
TEST_F(RemovalLogTest, TextThatIsNotXmlGivesTheFailureMessageAloneAndOneLogLine) {
    traytest::ReportSettings settings;
    KnownCharacteristics characteristics;
    std::wstring summary = L"previous";
    EXPECT_EQ(tray::buildRemovalDetailsHtml(itemWithDetails(L"removed <b>C:\\x"), characteristics, summary), L"Not available");
    EXPECT_EQ(summary, L"previous");
    EXPECT_EQ(logLines(), 1) << log();
}

}  // namespace
