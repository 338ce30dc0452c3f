/*
 * Feeds buildRestorationDetailsHtml restoration documents and checks the markup it appends to its
 * output string: an optional statistics line, then one block per kind of entry, each under a bold
 * heading with its entries' lines. Blocks come in a fixed order whatever the document's order, and
 * entries of one kind are gathered from every log element in document order. Colons and
 * backslashes in paths are escaped, restored paths are lower-cased, quoted and shortened when
 * long, and a Japanese interface shows backslashes as yen signs. ReportLogTest checks the
 * failures: text that does not parse replaces the output with the failure message and writes one
 * log line, while an empty document changes nothing.
 */
#include "reports/RestorationDetailsReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tray/reports/ReportFixture.h"
#include "utility/StringConversion.h"

namespace {

using traytest::restorationDocument;

// Starts from an empty string, since the builder appends to whatever its output already holds.
std::wstring render(const std::wstring& xml) {
    std::wstring html;
    tray::buildRestorationDetailsHtml(xml, html);
    return html;
}

struct Case {
    const char* name;
    std::wstring content;
    std::wstring html;
};

// Only the first statistics element is used, missing counts print as blanks, and a document
// without statistics writes no line. Kinds the builder does not know, like somethingNew, vanish
// without even a heading.
TEST(RestorationDetailsReport, RendersTheStatisticsAndTheBlocksInTheirFixedOrder) {
    traytest::ReportSettings settings;
    // A written value's root, key and name are joined by plain backslashes, while backslashes
    // inside the key become &#92;, giving hklm\software&#92;test\run. Restored keys share that
    // heading and come before written values. An existing file keeps its case and spaces and is
    // not quoted, and its &amp; is parsed and then escaped again. A missing description leaves
    // Reason: blank.
    const Case cases[] = {
        {"statistics and an empty log",
         L"<statistics><errors>0</errors><warnings>2</warnings></statistics><log/>",
         L"Errors: 0&nbsp;&nbsp;Warnings: 2<br>"},
        {"statistics with empty counts", L"<statistics/>", L"Errors: &nbsp;&nbsp;Warnings: <br>"},
        {"only the first statistics",
         L"<statistics><errors>1</errors><warnings>0</warnings></statistics>"
         L"<statistics><errors>9</errors><warnings>9</warnings></statistics>",
         L"Errors: 1&nbsp;&nbsp;Warnings: 0<br>"},
        {"no statistics", L"<log><genericError><description>Disk full</description></genericError></log>",
         L"<b>Errors:</b><br>&nbsp;Disk full<br>"},
        {"one kind over two logs, in document order",
         L"<log><fileRestored><path>C:\\A.TXT</path></fileRestored><serviceStarted><name>Spooler</name></serviceStarted>"
         L"</log><log><fileRestored><path>C:\\B.txt</path></fileRestored></log>",
         L"<b>Files restored:</b><br>&nbsp;\"c&#58;&#92;a.txt\"<br>&nbsp;\"c&#58;&#92;b.txt\"<br>"
         L"<b>Services started:</b><br>&nbsp;Spooler<br>"},
        {"kinds in the table's order, not the document's",
         L"<log><serviceStarted><name>Spooler</name></serviceStarted><fileExists><path>C:\\x</path></fileExists>"
         L"<fileRestored><path>C:\\y</path></fileRestored></log>",
         L"<b>Files restored:</b><br>&nbsp;\"c&#58;&#92;y\"<br><b>Files that existed already:</b><br>&nbsp;C&#58;&#92;x<br>"
         L"<b>Services started:</b><br>&nbsp;Spooler<br>"},
        {"an existing file keeps its case and spaces",
         L"<log><fileExists><path>C:\\Program Files\\A&amp;B</path></fileExists></log>",
         L"<b>Files that existed already:</b><br>&nbsp;C&#58;&#92;Program Files&#92;A&amp;B<br>"},
        {"a written value is one lower-cased line",
         L"<log><registryValueWritten><root>HKLM</root><key>Software\\Test</key><name>Run</name>"
         L"</registryValueWritten></log>",
         L"<b>Registry entries restored:</b><br>&nbsp;\"hklm\\software&#92;test\\run\"<br>"},
        {"restored keys alone share the written values' heading",
         L"<log><registryKeyRestored><root>HKCU</root><key>Software\\Vendor</key></registryKeyRestored></log>",
         L"<b>Registry entries restored:</b><br>&nbsp;\"hkcu\\software&#92;vendor\"<br>"},
        {"restored keys come before written values",
         L"<log><registryValueWritten><root>HKLM</root><key>K</key><name>V</name></registryValueWritten>"
         L"<registryKeyRestored><root>HKLM</root><key>K</key></registryKeyRestored></log>",
         L"<b>Registry entries restored:</b><br>&nbsp;\"hklm\\k\"<br>&nbsp;\"hklm\\k\\v\"<br>"},
        {"existing keys have their own heading",
         L"<log><registryKeyExists><root>HKLM</root><key>Software</key></registryKeyExists></log>",
         L"<b>Registry keys that existed already:</b><br>&nbsp;\"hklm\\software\"<br>"},
        {"archive errors",
         L"<log><openArchiveFileError><path>C:\\q.zip</path><description>Damaged</description></openArchiveFileError>"
         L"<readArchiveSubFileError><path>a.exe</path><archivePath>C:\\q.zip</archivePath><description>CRC</description>"
         L"</readArchiveSubFileError><openArchiveSubFileError><path>b.dll</path><archivePath>C:\\q.zip</archivePath>"
         L"<description>Locked</description></openArchiveSubFileError></log>",
         L"<b>Archives that could not be opened:</b><br>&nbsp;C&#58;&#92;q.zip<br>&nbsp;Damaged<br>"
         L"<b>Files that could not be read from their archive:</b><br>&nbsp;Path: a.exe<br>"
         L"&nbsp;Archive: C&#58;&#92;q.zip<br>&nbsp;Reason: CRC<br>"
         L"<b>Files that could not be opened in their archive:</b><br>&nbsp;Path: b.dll<br>"
         L"&nbsp;Archive: C&#58;&#92;q.zip<br>&nbsp;Reason: Locked<br>"},
        {"file, folder and registry errors",
         L"<log><writeFileError><path>C:\\w</path><description>Denied</description></writeFileError>"
         L"<createDirectoryError><path>C:\\d</path></createDirectoryError>"
         L"<registryKeyError><root>HKLM</root><key>K</key><description>Denied</description></registryKeyError>"
         L"<registryValueError><root>HKCU</root><key>K</key><name>N</name><description>Gone</description>"
         L"</registryValueError></log>",
         L"<b>Files that could not be written:</b><br>&nbsp;Path: C&#58;&#92;w<br>&nbsp;Reason: Denied<br>"
         L"<b>Folders that could not be created:</b><br>&nbsp;Path: C&#58;&#92;d<br>&nbsp;Reason: <br>"
         L"<b>Registry keys that could not be restored:</b><br>&nbsp;Root: HKLM<br>&nbsp;Key: K<br>&nbsp;Reason: Denied<br>"
         L"<b>Registry values that could not be restored:</b><br>&nbsp;Root: HKCU<br>&nbsp;Key: K<br>"
         L"&nbsp;Value: N<br>&nbsp;Reason: Gone<br>"},
        {"privilege and service errors",
         L"<log><startServiceError><name>S4</name><description>R4</description></startServiceError>"
         L"<createServiceError><name>S3</name><description>R3</description></createServiceError>"
         L"<configureServiceError><name>S2</name><description>R2</description></configureServiceError>"
         L"<acquireUserPrivilegeError><name>SeDebug</name><description>R1</description></acquireUserPrivilegeError></log>",
         L"<b>Privileges that could not be acquired:</b><br>&nbsp;SeDebug<br>&nbsp;Reason: R1<br>"
         L"<b>Services that could not be configured:</b><br>&nbsp;S2<br>&nbsp;Reason: R2<br>"
         L"<b>Services that could not be created:</b><br>&nbsp;S3<br>&nbsp;Reason: R3<br>"
         L"<b>Services that could not be started:</b><br>&nbsp;S4<br>&nbsp;Reason: R4<br>"},
        {"services created, existing and started",
         L"<log><serviceStarted><name>C</name></serviceStarted><serviceExists><name>B</name></serviceExists>"
         L"<serviceCreated><name>A</name></serviceCreated></log>",
         L"<b>Services created:</b><br>&nbsp;A<br><b>Services that existed already:</b><br>&nbsp;B<br>"
         L"<b>Services started:</b><br>&nbsp;C<br>"},
        {"hostile names are shown as text",
         L"<log><serviceCreated><name>&lt;img src=x onerror=alert(1)&gt;.exe</name></serviceCreated>"
         L"<fileRestored><path>C:\\&lt;script&gt;'x'</path></fileRestored></log>",
         L"<b>Files restored:</b><br>&nbsp;\"c&#58;&#92;&lt;script&gt;&#39;x&#39;\"<br>"
         L"<b>Services created:</b><br>&nbsp;&lt;img src=x onerror=alert&#40;1&#41;&gt;.exe<br>"},
        {"unknown kinds are left out", L"<log><somethingNew><path>C:\\x</path></somethingNew></log>", L""},
    };
    // Errors come out as privileges, then services not configured, not created and not started,
    // and services as created, existing, started, whatever their order in the document.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(restorationDocument(c.content)), c.html);
    }
}

// A restorationDetails root in another namespace or in none, and a removal document, each give no
// output at all: no statistics line and no failure message.
TEST(RestorationDetailsReport, ReadsOnlyItsOwnRootInItsOwnNamespace) {
    traytest::ReportSettings settings;
    const std::wstring log = L"<log><fileExists><path>x</path></fileExists></log>";
    EXPECT_EQ(render(L"<restorationDetails xmlns=\"http://schemas.kwz.example/xmldoc/schema/agent/Other.xsd\">" + log +
                     L"</restorationDetails>"),
              L"");
    EXPECT_EQ(render(L"<restorationDetails>" + log + L"</restorationDetails>"), L"");
    EXPECT_EQ(render(traytest::removalDocument(L"")), L"");
}

TEST(RestorationDetailsReport, ShortensLongRestoredPathsAndLowerCasesThem) {
    traytest::ReportSettings settings;
    const std::wstring head = L"C:\\" + std::wstring(245, L'A');
    const std::wstring tail = std::wstring(249, L'B');
    const std::wstring longPath = head + std::wstring(103, L'M') + tail;
    ASSERT_EQ(longPath.size(), 600u);
    EXPECT_EQ(render(restorationDocument(L"<log><fileRestored><path>" + longPath + L"</path></fileRestored></log>")),
              L"<b>Files restored:</b><br>&nbsp;\"c&#58;&#92;" + std::wstring(245, L'a') + L"..." +
                  std::wstring(249, L'b') + L"\"<br>");
    // A path of 499 characters is kept whole, so shortening applies only to longer paths.
    const std::wstring whole = L"C:\\" + std::wstring(496, L'Z');
    EXPECT_EQ(render(restorationDocument(L"<log><fileRestored><path>" + whole + L"</path></fileRestored></log>")),
              L"<b>Files restored:</b><br>&nbsp;\"c&#58;&#92;" + std::wstring(496, L'z') + L"\"<br>");
}

// Only the backslashes inside the key and the path turn into &#165;. The plain backslashes that
// join a registry line's root, key and name stay as they are, and parentheses are escaped as &#40;
// and &#41;.
TEST(RestorationDetailsReport, AJapaneseUserInterfaceShowsBackslashesAsYenSigns) {
    traytest::ReportSettings settings(L"JA_JP");
    EXPECT_EQ(render(restorationDocument(
                  L"<log><registryValueWritten><root>HKCU</root><key>Software\\\u5c71\u7530</key><name>\u5b9f\u884c</name>"
                  L"</registryValueWritten><fileExists><path>C:\\\u30e6\u30fc\u30b6\u30fc\\\u6587\u66f8 (1).txt</path>"
                  L"</fileExists></log>")),
              L"<b>Registry entries restored:</b><br>&nbsp;\"hkcu\\software&#165;\u5c71\u7530\\\u5b9f\u884c\"<br>"
              L"<b>Files that existed already:</b><br>&nbsp;C&#58;&#165;\u30e6\u30fc\u30b6\u30fc&#165;\u6587\u66f8 "
              L"&#40;1&#41;.txt<br>");
}

// An empty document appends nothing, and a later document appends after what html already held.
TEST(RestorationDetailsReport, AppendsToWhatTheDetailsHeldAndLeavesThemForAnEmptyDocument) {
    traytest::ReportSettings settings;
    std::wstring html = L"<p>before</p>";
    tray::buildRestorationDetailsHtml(L"", html);
    EXPECT_EQ(html, L"<p>before</p>");
    tray::buildRestorationDetailsHtml(restorationDocument(L"<statistics/>"), html);
    EXPECT_EQ(html, L"<p>before</p>Errors: &nbsp;&nbsp;Warnings: <br>");
}

using RestorationLogTest = traytest::ReportLogTest;

TEST_F(RestorationLogTest, TextThatIsNotXmlGivesTheFailureMessageAloneAndOneLogLine) {
    traytest::ReportSettings settings;
    std::wstring html = L"<p>before</p>";
    // A parse failure does not append: the message alone replaces the earlier <p>before</p>, and
    // the log line carries the parser's position and reason.
    tray::buildRestorationDetailsHtml(L"restored: C:\\x", html);
    EXPECT_EQ(html, L"Not available");
    EXPECT_EQ(logLines(), 1) << log();
    EXPECT_NE(log().find("line 1: Start tag expected"), std::string::npos) << log();
}

// The DOCTYPE declares an external entity naming a file on the host. The output must hold none of
// that file's text and shows the path as empty.
TEST_F(RestorationLogTest, AnExternalEntityIsNeitherReadNorShown) {
    traytest::ReportSettings settings;
    const std::string secret = machine.hostPath("secret.txt");
    std::ofstream(secret) << "TOPSECRET-42";
    const std::wstring xml =
        L"<?xml version=\"1.0\"?><!DOCTYPE restorationDetails [<!ENTITY secret SYSTEM \"file://" +
        vq::utf8ToWide(secret) + L"\">]>" +
        restorationDocument(L"<log><fileExists><path>&secret;</path></fileExists></log>").substr(39);
    const std::wstring html = render(xml);
    EXPECT_EQ(html.find(L"TOPSECRET"), std::wstring::npos) << vq::wideToUtf8(html);
    EXPECT_EQ(html, L"<b>Files that existed already:</b><br>&nbsp;<br>");
}

// An empty document counts as nothing to show rather than as a failure: it produces no message and
// no log line.
TEST_F(RestorationLogTest, AnEmptyDocumentWritesNoLogLine) {
    traytest::ReportSettings settings;
    std::wstring html;
    tray::buildRestorationDetailsHtml(L"", html);
    EXPECT_EQ(html, L"");
    EXPECT_EQ(log(), "");
}

}  // namespace
