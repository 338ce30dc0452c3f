/*
 * Specialises the agent-sent list for monitored processes. It supplies the request kind and log
 * lines for requests and refused items, four sort columns, and removal by process id.
 * BuildDetailsHtml writes the details of one row from message texts, the item's escaped name and
 * path, its allowed and flagged flags, and the table of characteristics.
 */
#include "models/CProcessArray.h"

#include "foundation/HtmlMarkup.h"
#include "models/ListMessageIds.h"
#include "foundation/TextShapes.h"
#include "foundation/TrayTexts.h"
#include "foundation/UrlEncoding.h"

namespace tray {

namespace {

const AgentListIdentity PROCESS_LIST{RequestKind::Processes, L"CProcessArray failed to send RequestInfoCmd to the agent.", 163,
                                     L"CProcessArray could not take a process: the list stayed locked."};

// The level order: protected first, then allowed, then not flagged.
int levelRank(const ProcessItem& item) {
    // Ranks run from 0 to 7. Example: protected, allowed, not flagged gives 0; not protected,
    // allowed, flagged gives 4+0+1 = 5; not protected, not allowed, not flagged gives 6.
    return (item.isProtected ? 0 : 4) + (item.allowed ? 0 : 2) + (item.flagged ? 1 : 0);
}

}  // namespace

SortState CProcessArray::sortState{SORT_PROCESS_ID, true};

CProcessArray::CProcessArray(AgentRequests& agent, CCharacteristics& characteristics, MonotonicClock clock,
                             std::uint32_t lockTimeoutMs)
    : CAgentArrayBase(PROCESS_LIST, sortState, agent, std::move(clock), lockTimeoutMs), characteristics_(characteristics) {}

void CProcessArray::RemoveByPid(const ProcessItem& item) {
    // removed outlives the inner block, so the erased item is destroyed only after the hold has
    // released the lock.
    std::unique_ptr<ProcessItem> removed;
    {
        ExclusiveHold hold(lock_);
        if (!hold) return;
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            // Only the first match is erased; the break also stops the loop from using the
            // iterator that erase made invalid.
            if ((*it)->processId == item.processId) {
                removed = std::move(*it);
                items_.erase(it);
                break;
            }
        }
    }
}

bool CProcessArray::SortsBy(int column) const {
    return column == SORT_LEVEL || column == SORT_PROCESS_ID || column == SORT_FILE_NAME || column == SORT_DATE;
}

int CProcessArray::Compare(const ProcessItem& a, const ProcessItem& b, int column) const {
    switch (column) {
    case SORT_LEVEL:
        return compareKeys(levelRank(a), levelRank(b));
    case SORT_PROCESS_ID:
        return compareKeys(a.processId, b.processId);
    case SORT_FILE_NAME:
        return compareKeys(a.name, b.name);
    default:
        // The default covers SORT_DATE, the only other column SortsBy admits.
        return compareKeys(a.processTime, b.processTime);
    }
}

void CProcessArray::BuildDetailsHtml(const ProcessItem& item, std::wstring& out) {
    if (!IsReceived()) {
        out.clear();
        return;
    }
    out = loadMessageText(MSG_DETAILS_HEADING);
    const std::wstring name = item.GetDisplayName();
    const std::wstring path = item.GetDisplayPath();
    // The name appears three times: URL-encoded in customHRef, escaped as the link's text, and
    // through the path, broken by breakLongText and escaped, as the tool tip.
    out += L"<span class=\"collapsed\">mirel_custom_link</span><span style=\"cursor:pointer; text-decoration: underline;\" "
           L"id=\"mirel_custom_link\" customHRef=";
    out += formatUrlWithEncodedText(name);
    out += L" title=\"";
    out += escapeHtml(breakLongText(path), false);
    out += L"\">";
    out += escapeHtml(name, false);
    out += L"</span><br>";
    std::wstring company;
    std::wstring description;
    // splitPathForDisplay fills company and description. Each line is added only when its text is
    // not empty, and the text is escaped before it is put into the message.
    splitPathForDisplay(path, item.companyName, company, description);
    if (!company.empty()) out += L"-" + formatMessageText(MSG_COMPANY_LINE, {escapeHtml(company, false)}) + L"<br>";
    if (!description.empty())
        out += L"-" + formatMessageText(MSG_DESCRIPTION_LINE, {escapeHtml(description, false)}) + L"<br>";
    // A protected process shows only the protected line; the allowed and flagged lines are written
    // only for unprotected ones.
    if (item.isProtected) {
        out += loadMessageText(MSG_PROCESS_PROTECTED) + L"<br>";
    } else {
        if (item.allowed) out += loadMessageText(MSG_PROCESS_ALLOWED) + L"<br>";
        if (item.flagged) out += loadMessageText(MSG_PROCESS_FLAGGED) + L"<br>";
    }
    // BuildTableHtml takes the shared lock of the characteristics, which is separate from the list
    // lock the caller holds.
    characteristics_.BuildTableHtml(item.characteristicsBits, out);
}

}  // namespace tray
