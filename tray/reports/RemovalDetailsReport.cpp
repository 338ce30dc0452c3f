/*
 * Turns a quarantined item's removal details, an XML text from the agent, into the HTML of its
 * details page. buildRemovalDetailsHtml parses the text into a ReportDocument and lets a
 * RemovalReport walk the process nodes, then the file nodes. Each node becomes a collapsible block
 * filed as stopped or not stopped, deleted or not deleted, while deleted registry entries collect
 * in a section of their own. The counts gathered on the way give three summary lines, which open
 * the page and are also handed back to the caller; the headed sections follow them.
 */
#include "reports/RemovalDetailsReport.h"

#include <cstdint>

#include "foundation/DateDisplay.h"
#include "foundation/DisplayTexts.h"
#include "foundation/HtmlMarkup.h"
#include "reports/ReportDocument.h"
#include "reports/ReportMarkup.h"
#include "reports/ReportMessageIds.h"
#include "foundation/TextShapes.h"
#include "foundation/TrayLog.h"
#include "foundation/TrayTexts.h"
#include "foundation/UrlEncoding.h"

namespace tray {

namespace {

using Node = _xmlNode*;

std::wstring escaped(const std::wstring& text) { return escapeHtml(text, false); }

// A clickable line with the label in quotation marks after a plus image; the details after it stay
// hidden in the DIV until the page's Toggle script shows them. The caller closes the DIV.
void openCollapsibleBlock(std::wstring& html, const std::wstring& label) {
    // The label is inserted as given, so callers pass HTML they have already built, such as a
    // titled span or a name pair.
    html += L"<A style=\"cursor:pointer\" onClick=\"Toggle(this)\"><IMG align=left SRC=\"plus.gif\">&nbsp;\"" + label +
            L"\"<br></A><DIV style=\"display:none; padding:6px;\">";
}

// The registry path between quotation marks, with the same path as its tool tip.
std::wstring quotedPathLine(const std::wstring& registryPath) {
    return makeTitledSpanHtml(registryPath, L"\"" + registryPath + L"\"") + L"<br>";
}

// A link that looks the name up on the product's web site; the dialog base opens its address.
std::wstring lookupLinkHtml(const std::wstring& name) {
    // The name goes through formatUrlWithEncodedText for customHRef, and it is escaped before it
    // fills MSG_LOOKUP_LINK.
    return L"&nbsp;&nbsp;&nbsp;<span class=\"collapsed\">mirel_custom_link</span><span style=\"cursor:pointer; "
           L"text-decoration: underline; font-weight: bold;\" id=\"mirel_custom_link\" customHRef=" +
           formatUrlWithEncodedText(name) + L">" + formatMessageText(MSG_LOOKUP_LINK, {escaped(name)}) +
           L"</span><br>";
}

// A count of exactly 1 picks the singular message. Any other count, 0 included, fills the plural
// one, so a count of 0 still produces a line.
std::wstring countLine(std::uint32_t count, std::uint32_t one, std::uint32_t many) {
    return (count == 1 ? loadMessageText(one) : formatMessageText(many, {count})) + L"<br>";
}

std::wstring section(std::uint32_t heading, const std::wstring& list) {
    return L"<b>" + loadMessageText(heading) + L"</b><br>" + list;
}

// Each walk appends HTML to the per-section strings and raises the counts that summary and
// sections read afterwards, so both walks must run before either of them is called.
class RemovalReport {
public:
    // Holds references only, so the query and its document must outlive the report.
    RemovalReport(const RemovedItemTexts& item, CharacteristicRows& characteristics, const vq::XPathQuery& query)
        : item_(item), characteristics_(characteristics), query_(query) {}

    // Each process node is built in its own try, so a failing node loses only its own block. The
    // half-built block is closed and filed by whatever `terminated` held when the failure came.
    void walkProcesses() {
        for (Node process : query_.nodes(L"/ns:removalDetails/ns:nodes/ns:processNode")) {
            std::wstring block;
            bool terminated = false;
            try {
                appendProcessBlock(process, block, terminated);
            } catch (...) {
                writeTrayLog(L"Unkown exception processing quarantine process node.");
                closeBrokenBlock(block);
            }
            // An empty block, such as the one a hidden stopped process leaves, adds nothing.
            if (!block.empty()) (terminated ? terminatedHtml_ : notTerminatedHtml_) += block;
        }
    }

    // A deleted file shows its full block and a file that was not deleted shows only its short
    // block. If the failure came before the short block was taken, the closed broken block serves
    // as both.
    void walkFiles() {
        for (Node file : query_.nodes(L"/ns:removalDetails/ns:nodes/ns:fileNode")) {
            std::wstring block;
            std::wstring shortBlock;
            bool deleted = false;
            try {
                appendFileBlock(file, block, shortBlock, deleted);
            } catch (...) {
                writeTrayLog(L"Unkown exception processing quarantine file node.");
                closeBrokenBlock(block);
                if (shortBlock.empty()) shortBlock = block;
            }
            if (deleted)
                deletedHtml_ += block;
            else
                notDeletedHtml_ += shortBlock;
        }
    }

    // All three lines are always present, even when a count is 0.
    std::wstring summary() const {
        return countLine(terminatedCount_, MSG_ONE_PROCESS_STOPPED, MSG_PROCESSES_STOPPED) +
               countLine(deletedCount_, MSG_ONE_FILE_DELETED, MSG_FILES_DELETED) +
               countLine(registryCount_, MSG_ONE_REGISTRY_ENTRY_DELETED, MSG_REGISTRY_ENTRIES_DELETED);
    }

    // The counted sections appear only for nonzero counts, with a singular heading at exactly 1.
    // The not-stopped and not-deleted sections appear whenever they hold any HTML and have no
    // singular heading.
    std::wstring sections() const {
        std::wstring html;
        if (terminatedCount_ != 0)
            html += section(terminatedCount_ == 1 ? MSG_HEADING_PROCESS_STOPPED : MSG_HEADING_PROCESSES_STOPPED,
                            terminatedHtml_);
        if (deletedCount_ != 0)
            html += section(deletedCount_ == 1 ? MSG_HEADING_FILE_DELETED : MSG_HEADING_FILES_DELETED, deletedHtml_);
        if (registryCount_ != 0)
            html += section(registryCount_ == 1 ? MSG_HEADING_REGISTRY_ENTRY_DELETED
                                                : MSG_HEADING_REGISTRY_ENTRIES_DELETED,
                            registryHtml_);
        if (!notTerminatedHtml_.empty()) html += section(MSG_HEADING_PROCESSES_NOT_STOPPED, notTerminatedHtml_);
        if (!notDeletedHtml_.empty()) html += section(MSG_HEADING_FILES_NOT_DELETED, notDeletedHtml_);
        return html;
    }

private:
    std::wstring text(const wchar_t* expression, Node context) const { return query_.text(expression, context); }

    // The failure line of a process or file; the agent's description is shown as text.
    std::wstring failureLine(Node context, const wchar_t* expression) const {
        return L"&nbsp;" + formatMessageText(MSG_FAILURE_LINE, {escaped(text(expression, context))}) + L"<br>";
    }

    // A block left half built by a failure still closes its DIV, so the page around it stays whole.
    static void closeBrokenBlock(std::wstring& block) {
        static const std::wstring close = L"</DIV>";
        // A block that does not end in the closing DIV tag gains one. A block that already ends in
        // it, or an empty block, is left as it is.
        if (!block.empty() && (block.size() < close.size() || block.compare(block.size() - close.size(), close.size(), close) != 0))
            block += close;
    }

    // Opens a process block, labelled with the item's name pair when the process is the item's
    // own file run by a lead program; true when it used the pair.
    bool openProcessBlock(std::wstring& html, const std::wstring& fileName, std::wstring path) {
        // path is taken by value and itemPath is copied because makeUpper is applied to both,
        // which makes the comparison case-blind.
        std::wstring itemPath = item_.path;
        if (!item_.leadExecutablePath.empty() && !item_.leadExecutableName.empty() &&
            makeUpper(path) == makeUpper(itemPath)) {
            openCollapsibleBlock(html, makeNamePairHtml(item_.leadExecutablePath, item_.path,
                                                        item_.leadExecutableName, item_.fileName));
            return true;
        }
        openCollapsibleBlock(html, makeTitledSpanHtml(path, fileName));
        return false;
    }

    // `terminated` tells whether the process was stopped as soon as that is known. A stopped
    // process the agent hides leaves `block` empty and is not counted.
    void appendProcessBlock(Node process, std::wstring& block, bool& terminated) {
        // A process counts as stopped when its processKilled node has a time text. A stopped
        // process marked hideFromUser returns before it is counted or any HTML is written for it.
        terminated = !text(L"ns:processKilled/ns:time", process).empty();
        const std::wstring path = text(L"ns:path", process);
        const std::wstring fileName = getFileNamePart(path);
        if (terminated && !query_.nodes(L"ns:processKilled/ns:hideFromUser", process).empty()) return;
        if (terminated) ++terminatedCount_;
        const bool usedPair = openProcessBlock(block, fileName, path);
        // Only a process that was not stopped gets a failure line.
        if (!terminated) block += failureLine(process, L"ns:killProcessError/ns:description");
        block += L"&nbsp;&nbsp;" +
                 formatMessageText(MSG_PROCESS_ID_LINE, {escaped(text(L"ns:processId", process))}) + L"<br>";
        block += L"&nbsp;&nbsp;" +
                 formatMessageText(MSG_PROCESS_STARTED_LINE, {formatIsoDateText(text(L"ns:creationTime", process))}) +
                 L"<br>";
        appendCharacteristics(process, block);
        // With the name pair, the lookup uses textOrFallback of the lead name and the item's file
        // name; otherwise it uses the process's own file name.
        block += lookupLinkHtml(usedPair ? textOrFallback(item_.leadExecutableName, item_.fileName) : fileName);
        block += L"</DIV>";
    }

    // `deleted` tells whether the file was deleted as soon as that is known. `shortBlock` is what a
    // file that was not deleted shows: its block up to its removed services.
    void appendFileBlock(Node file, std::wstring& block, std::wstring& shortBlock, bool& deleted) {
        // For a file that was not deleted, the block is closed before the short block is taken, so
        // the short block is complete. The full block later gets a second close but is never the
        // one shown.
        deleted = !text(L"ns:fileDeleted/ns:time", file).empty();
        const std::wstring path = text(L"ns:path", file);
        const std::wstring fileName = getFileNamePart(path);
        if (deleted) ++deletedCount_;
        openCollapsibleBlock(block, makeTitledSpanHtml(path, fileName));
        if (!deleted) block += failureLine(file, L"ns:deleteFileError/ns:description");
        appendCharacteristics(file, block);
        appendRemovedServices(file, block);
        if (!deleted) block += L"</DIV>";
        shortBlock = block;
        // Services that could not be removed and the registry lines below come after the short
        // block, so only a deleted file's block shows them.
        for (Node service : query_.nodes(L"ns:removeServiceError", file))
            block += L"&nbsp;&nbsp;&nbsp;" +
                     formatMessageText(MSG_SERVICE_NOT_REMOVED, {escaped(text(L"ns:description", service)),
                                                                 escaped(text(L"ns:name", service))}) +
                     L"<br>";
        appendDeletedRegistry(file, block);
        appendRegistryErrors(file, block);
        block += lookupLinkHtml(fileName) + L"</DIV>";
    }

    void appendRemovedServices(Node file, std::wstring& block) const {
        const std::vector<Node> services = query_.nodes(L"ns:serviceRemoved", file);
        if (services.empty()) return;
        block += L"&nbsp;" + loadMessageText(MSG_SERVICES_REMOVED) + L"<br>";
        for (Node service : services)
            block += L"&nbsp;&nbsp;&nbsp;\"" + escaped(text(L"ns:displayName", service)) + L" (" +
                     escaped(text(L"ns:name", service)) + L")\"<br>";
    }

    // Deleted values, then deleted keys: each is counted and listed in the registry section, even
    // for a file that was not deleted.
    void appendDeletedRegistry(Node file, std::wstring& block) {
        const std::vector<Node> values = query_.nodes(L"ns:registryValueDeleted", file);
        const std::vector<Node> keys = query_.nodes(L"ns:registryKeyDeleted", file);
        if (values.empty() && keys.empty()) return;
        block += L"&nbsp;&nbsp;&nbsp;" + loadMessageText(MSG_REGISTRY_DELETED) + L"<br>";
        // Each entry raises registryCount_ and its line goes both to the shared registry section
        // and, indented further, to this file's block.
        auto list = [&](Node entry, bool withName) {
            ++registryCount_;
            const std::wstring line = quotedPathLine(registryPath(entry, withName));
            registryHtml_ += line;
            block += L"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" + line;
        };
        for (Node value : values) list(value, true);
        for (Node key : keys) list(key, false);
    }

    void appendRegistryErrors(Node file, std::wstring& block) const {
        const std::vector<Node> values = query_.nodes(L"ns:deleteRegistryValueError", file);
        // Each error kind gets its heading only when it has entries; the values' heading is red
        // and the keys' heading is plain.
        if (!values.empty())
            block += L"&nbsp;&nbsp;&nbsp;<font color=red>" + loadMessageText(MSG_REGISTRY_NOT_DELETED) + L"</font><br>";
        for (Node value : values) block += registryErrorLine(value, true);
        const std::vector<Node> keys = query_.nodes(L"ns:deleteRegistryKeyError", file);
        if (!keys.empty()) block += L"&nbsp;&nbsp;&nbsp;" + loadMessageText(MSG_REGISTRY_NOT_DELETED) + L"<br> ";
        for (Node key : keys) block += registryErrorLine(key, false);
    }

    std::wstring registryErrorLine(Node entry, bool withName) const {
        return L"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" + escaped(text(L"ns:description", entry)) + L": " +
               quotedPathLine(registryPath(entry, withName));
    }

    // root\key or root\key\name, each part lower-cased.
    std::wstring registryPath(Node entry, bool withName) const {
        // Example: root HKLM, key Software\App and name Run give hklm\software\app\run; without
        // the name, the result is hklm\software\app.
        std::wstring root = text(L"ns:root", entry);
        std::wstring key = text(L"ns:key", entry);
        std::wstring path = makeLower(root) + L"\\" + makeLower(key);
        if (withName) {
            std::wstring name = text(L"ns:name", entry);
            path += L"\\" + makeLower(name);
        }
        return path;
    }

    void appendCharacteristics(Node context, std::wstring& block) {
        // Identifiers come from each characteristic's id attribute, and empty ones are dropped.
        // The heading and the table are written whenever any characteristic node exists, even if
        // no identifier is left.
        const std::vector<Node> nodes = query_.nodes(L"ns:characteristics/ns:characteristic", context);
        if (nodes.empty()) return;
        std::vector<std::wstring> identifiers;
        for (Node node : nodes) {
            std::wstring identifier = text(L"@id", node);
            if (!identifier.empty()) identifiers.push_back(std::move(identifier));
        }
        block += L"&nbsp;&nbsp;" + loadMessageText(MSG_CHARACTERISTICS) +
                 L"<br><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";
        characteristics_.AppendRowsHtml(identifiers, block);
        block += L"</table>";
    }

    const RemovedItemTexts& item_;
    CharacteristicRows& characteristics_;
    const vq::XPathQuery& query_;
    // The HTML of each section, filled during the walks and joined by sections.
    std::wstring terminatedHtml_;
    std::wstring notTerminatedHtml_;
    std::wstring deletedHtml_;
    std::wstring notDeletedHtml_;
    std::wstring registryHtml_;
    // These counts feed summary and choose between singular and plural headings. Processes that
    // were not stopped and files that were not deleted are not counted.
    std::uint32_t terminatedCount_ = 0;
    std::uint32_t deletedCount_ = 0;
    std::uint32_t registryCount_ = 0;
};

}  // namespace

std::wstring buildRemovalDetailsHtml(const RemovedItemTexts& item, CharacteristicRows& characteristics,
                                     std::wstring& removalSummary) {
    // Empty details give the no-details text, and any exception below gives the not-available
    // text; either way removalSummary is left untouched.
    if (item.detailsText.empty()) return loadMessageText(MSG_NO_REMOVAL_DETAILS);
    try {
        const ReportDocument document(item.detailsText, REMOVAL_DETAILS_NAMESPACE_PATH);
        RemovalReport report(item, characteristics, document.query());
        // Processes are walked before files, and both walks run before summary and sections read
        // the counts.
        report.walkProcesses();
        report.walkFiles();
        removalSummary = report.summary();
        // removalSummary receives the same count lines that open the returned HTML.
        return removalSummary + report.sections();
    } catch (const std::exception& error) {
        writeTrayLog(reportFailureText(error));
        return loadMessageText(MSG_NOT_AVAILABLE);
    }
}

}  // namespace tray
