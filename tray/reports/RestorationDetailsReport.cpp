/*
 * Turns the agent's restoration document into HTML: the statistics line, then a walk over a fixed
 * table of log-entry kinds. For each kind, every matching log element is written in that kind's
 * shape, and the gathered entries become the insert of the kind's heading message. A kind whose
 * heading is 0 passes its entries on, so two kinds can share one block. A failure inside one entry
 * drops only that entry. Any other parse or query failure replaces the whole output with
 * MSG_NOT_AVAILABLE. The report is built in a local string and appended only when it is complete.
 */
#include "reports/RestorationDetailsReport.h"

#include <cstdint>
#include <vector>

#include "foundation/HtmlMarkup.h"
#include "reports/ReportDocument.h"
#include "reports/ReportMessageIds.h"
#include "foundation/TextShapes.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"

namespace tray {

namespace {

// How one log entry is written.
enum class EntryShape {
    QuotedLowerPath,  // &nbsp;"path"<br>, the path shortened and lower-cased
    Lines,            // each field on its own line: &nbsp;field<br>
    FieldMessages,    // each field through its own message
    RegistryLine,     // &nbsp;"root\key[\name]"<br>, the whole line lower-cased
};

// A child element of the entry, read as text; the message is used only by FieldMessages, with the
// escaped text as its one insert.
struct Field {
    const wchar_t* name;
    std::uint32_t message;  // FieldMessages only
};

// One element name under the log and how its entries are written; the kinds' order in the table is
// the order of the blocks in the report.
struct Kind {
    const wchar_t* element;
    EntryShape shape;
    std::vector<Field> fields;
    // 0: the entries stay in the list and go under the next kind's heading.
    std::uint32_t heading;
};

// Built once, on first use. A kind with heading 0 must sit directly before the kind whose heading
// it shares, or its entries join whatever block comes next.
const std::vector<Kind>& logKinds() {
    static const std::vector<Kind> kinds = {
        {L"fileRestored", EntryShape::QuotedLowerPath, {{L"path", 0}}, MSG_BLOCK_FILES_RESTORED},
        {L"genericError", EntryShape::Lines, {{L"description", 0}}, MSG_BLOCK_ERRORS},
        {L"openArchiveFileError", EntryShape::Lines, {{L"path", 0}, {L"description", 0}}, MSG_BLOCK_ARCHIVES_NOT_OPENED},
        {L"readArchiveSubFileError", EntryShape::FieldMessages,
         {{L"path", MSG_FIELD_PATH}, {L"archivePath", MSG_FIELD_ARCHIVE_PATH}, {L"description", MSG_FIELD_REASON}},
         MSG_BLOCK_SUBFILES_NOT_READ},
        {L"openArchiveSubFileError", EntryShape::FieldMessages,
         {{L"path", MSG_FIELD_PATH}, {L"archivePath", MSG_FIELD_ARCHIVE_PATH}, {L"description", MSG_FIELD_REASON}},
         MSG_BLOCK_SUBFILES_NOT_OPENED},
        {L"writeFileError", EntryShape::FieldMessages,
         {{L"path", MSG_FIELD_PATH}, {L"description", MSG_FIELD_FILE_REASON}}, MSG_BLOCK_FILES_NOT_WRITTEN},
        {L"createDirectoryError", EntryShape::FieldMessages,
         {{L"path", MSG_FIELD_PATH}, {L"description", MSG_FIELD_FILE_REASON}}, MSG_BLOCK_FOLDERS_NOT_CREATED},
        {L"registryKeyError", EntryShape::FieldMessages,
         {{L"root", MSG_FIELD_REGISTRY_ROOT}, {L"key", MSG_FIELD_REGISTRY_KEY}, {L"description", MSG_FIELD_FILE_REASON}},
         MSG_BLOCK_KEYS_NOT_RESTORED},
        {L"registryValueError", EntryShape::FieldMessages,
         {{L"root", MSG_FIELD_REGISTRY_ROOT},
          {L"key", MSG_FIELD_REGISTRY_KEY},
          {L"name", MSG_FIELD_REGISTRY_VALUE},
          {L"description", MSG_FIELD_FILE_REASON}},
         MSG_BLOCK_VALUES_NOT_RESTORED},
        {L"acquireUserPrivilegeError", EntryShape::FieldMessages,
         {{L"name", MSG_FIELD_NAME}, {L"description", MSG_FIELD_REASON}}, MSG_BLOCK_PRIVILEGES_NOT_ACQUIRED},
        {L"configureServiceError", EntryShape::FieldMessages,
         {{L"name", MSG_FIELD_NAME}, {L"description", MSG_FIELD_REASON}}, MSG_BLOCK_SERVICES_NOT_CONFIGURED},
        {L"createServiceError", EntryShape::FieldMessages,
         {{L"name", MSG_FIELD_NAME}, {L"description", MSG_FIELD_REASON}}, MSG_BLOCK_SERVICES_NOT_CREATED},
        {L"startServiceError", EntryShape::FieldMessages,
         {{L"name", MSG_FIELD_NAME}, {L"description", MSG_FIELD_REASON}}, MSG_BLOCK_SERVICES_NOT_STARTED},
        // Restored keys and written values are one block: the keys first.
        {L"registryKeyRestored", EntryShape::RegistryLine, {{L"root", 0}, {L"key", 0}}, 0},
        {L"registryValueWritten", EntryShape::RegistryLine, {{L"root", 0}, {L"key", 0}, {L"name", 0}},
         MSG_BLOCK_REGISTRY_RESTORED},
        {L"fileExists", EntryShape::Lines, {{L"path", 0}}, MSG_BLOCK_FILES_EXISTING},
        {L"registryKeyExists", EntryShape::RegistryLine, {{L"root", 0}, {L"key", 0}}, MSG_BLOCK_KEYS_EXISTING},
        {L"serviceCreated", EntryShape::FieldMessages, {{L"name", MSG_FIELD_NAME}}, MSG_BLOCK_SERVICES_CREATED},
        {L"serviceExists", EntryShape::FieldMessages, {{L"name", MSG_FIELD_NAME}}, MSG_BLOCK_SERVICES_EXISTING},
        {L"serviceStarted", EntryShape::FieldMessages, {{L"name", MSG_FIELD_NAME}}, MSG_BLOCK_SERVICES_STARTED},
    };
    return kinds;
}

std::wstring escaped(const std::wstring& text) { return escapeHtml(text, false); }

// Reads relative to the entry node: the field path on a fileRestored node reads the text of that
// node's ns:path child.
std::wstring fieldText(const vq::XPathQuery& query, _xmlNode* node, const Field& field) {
    return query.text(std::wstring(L"ns:") + field.name, node);
}

// Appends the node's entry to `entries` piece by piece, so a failure keeps what was written.
void appendEntry(const vq::XPathQuery& query, _xmlNode* node, const Kind& kind, std::wstring& entries) {
    switch (kind.shape) {
        case EntryShape::QuotedLowerPath: {
            // Only the first field is read; the path is shortened before it is lower-cased and
            // escaped.
            std::wstring path = abbreviateText(fieldText(query, node, kind.fields[0]));
            entries += L"&nbsp;\"" + escaped(makeLower(path)) + L"\"<br>";
            break;
        }
        case EntryShape::Lines:
            for (const Field& field : kind.fields) entries += L"&nbsp;" + escaped(fieldText(query, node, field)) + L"<br>";
            break;
        case EntryShape::FieldMessages:
            for (const Field& field : kind.fields)
                entries += formatMessageText(field.message, {escaped(fieldText(query, node, field))});
            break;
        case EntryShape::RegistryLine: {
            // The joining backslashes stay plain; those inside a field are escaped with it.
            std::wstring line = L"&nbsp;\"";
            for (std::size_t i = 0; i < kind.fields.size(); ++i) {
                if (i != 0) line += L"\\";
                line += escaped(fieldText(query, node, kind.fields[i]));
            }
            line += L"\"<br>";
            // The whole line is lower-cased after escaping; root HKLM and key Software give
            // &nbsp;"hklm\software"<br>.
            entries += makeLower(line);
            break;
        }
    }
}

void appendStatistics(const vq::XPathQuery& query, std::wstring& out) {
    // The [1] predicate keeps only the first statistics element, so the line appears at most once,
    // and not at all when there is none.
    for (_xmlNode* node : query.nodes(L"/ns:restorationDetails/ns:statistics[1]")) {
        const std::wstring errors = escaped(query.text(L"ns:errors", node));
        const std::wstring warnings = escaped(query.text(L"ns:warnings", node));
        // Errors and warnings share one line, separated by two non-breaking spaces.
        out += formatMessageText(MSG_RESTORE_ERRORS, {errors}) + L"&nbsp;&nbsp;" +
               formatMessageText(MSG_RESTORE_WARNINGS, {warnings}) + L"<br>";
    }
}

void appendLogBlocks(const vq::XPathQuery& query, std::wstring& out) {
    // Entries accumulate across kinds until a kind with a nonzero heading writes them out.
    std::wstring entries;
    for (const Kind& kind : logKinds()) {
        // A failure of this query is not caught in the loop, so it ends the whole report, unlike a
        // failure inside one entry.
        for (_xmlNode* node : query.nodes(std::wstring(L"/ns:restorationDetails/ns:log/ns:") + kind.element)) {
            try {
                appendEntry(query, node, kind, entries);
            } catch (...) {
                // One broken entry costs only itself; the rest of the report is still worth showing.
            }
        }
        // With two registryKeyRestored entries and one registryValueWritten entry, the first kind
        // writes nothing and the second writes one MSG_BLOCK_REGISTRY_RESTORED block of three
        // lines; a kind with no entries writes no heading.
        if (kind.heading == 0 || entries.empty()) continue;
        out += formatMessageText(kind.heading, {entries});
        entries.clear();
    }
}

}  // namespace

void buildRestorationDetailsHtml(const std::wstring& restorationXml, std::wstring& detailsHtml) {
    // An empty document leaves detailsHtml untouched and does not show MSG_NOT_AVAILABLE.
    if (restorationXml.empty()) return;
    std::wstring built;
    try {
        const ReportDocument document(restorationXml, RESTORATION_DETAILS_NAMESPACE_PATH);
        appendStatistics(document.query(), built);
        appendLogBlocks(document.query(), built);
    } catch (const std::exception& error) {
        writeTrayLog(reportFailureText(error));
        // This assigns rather than appends, so anything detailsHtml held before is dropped.
        detailsHtml = loadMessageText(MSG_NOT_AVAILABLE);
        return;
    }
    // Appended, so text already in detailsHtml stays ahead of the report.
    detailsHtml += built;
}

}  // namespace tray
