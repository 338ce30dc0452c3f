#pragma once
// The removal-details report of a quarantine item: the processes the agent stopped, the files,
// services and registry entries it deleted and what it could not do, as the HTML fragment the
// quarantine page's detail row and the threat-removed alert show.
#include <string>
#include <vector>

#include "models/ListLock.h"

namespace tray {

// The namespace of the agent's removal documents; only elements in it are read.
constexpr const wchar_t* REMOVAL_DETAILS_NAMESPACE_PATH = L"/xmldoc/schema/agent/RemovalDetails.xsd";

// The fields of a quarantine item that the report reads.
struct RemovedItemTexts {
    std::wstring detailsText;  // the removal document as the agent wrote it; empty when none came
    std::wstring path;
    std::wstring fileName;
    std::wstring leadExecutablePath;
    std::wstring leadExecutableName;
};

// The rows of the characteristics table for a report, taken under the table's read lock.
class CharacteristicRows {
public:
    // Appends one table row for each identifier the table knows, in the order given; an unknown
    // identifier gives no row.
    virtual void AppendRowsHtml(const std::vector<std::wstring>& identifiers, std::wstring& out) = 0;

protected:
    ~CharacteristicRows() = default;
};

// The rows of a characteristics table that is read under its lock() held shared and finds and
// writes rows by index (FindByKey, AppendRowHtml). A lock that cannot be had within the table's wait
// gives no rows: the report still shows the heading and an empty table.
template <class Table>
class LockedCharacteristicRows : public CharacteristicRows {
public:
    explicit LockedCharacteristicRows(Table& table) : table_(table) {}

    void AppendRowsHtml(const std::vector<std::wstring>& identifiers, std::wstring& out) override {
        SharedHold hold(table_.lock());
        if (!hold) return;
        for (const std::wstring& identifier : identifiers) {
            const int index = table_.FindByKey(identifier);
            if (index >= 0) table_.AppendRowHtml(out, index);
        }
    }

private:
    Table& table_;
};

// The report: three summary lines, then the sections of stopped processes, deleted files, deleted
// registry entries, processes not stopped and files not deleted, each entry a block the page's
// Toggle script opens. Every text of the document is escaped. On success the summary lines are
// also written to `removalSummary`, which is left alone otherwise. An empty details text gives
// message MSG_NO_REMOVAL_DETAILS; a document the parser refuses (warnings included) or a failed
// query gives message MSG_NOT_AVAILABLE and one tray-log line. The document is parsed as UTF-8
// with network access and external entities off.
std::wstring buildRemovalDetailsHtml(const RemovedItemTexts& item, CharacteristicRows& characteristics,
                                     std::wstring& removalSummary);

}  // namespace tray
