#pragma once
// The markup of the control centre's four list pages: a scrolling table with a fixed, sortable
// header, one row per item with its check box, and a details block per row, kept in the list
// model's two markup texts until the page binds them. Each builder holds the list's exclusive lock
// for the whole build, so a table never mixes two states of its list; a lock that cannot be had
// leaves the old markup and gives false.
//
// Row i counts over the whole list, so a row that a page leaves out keeps its gap in the cell ids,
// the row-selection call and the details ids. Every text from the agent is escaped; the item ids
// in the check boxes too, so an id reads back from the page exactly as the agent sent it.
#include <string>

#include "models/CActivityArray.h"
#include "models/CProcessArray.h"
#include "models/CQuarantineArray.h"
#include "models/CTrusteesArray.h"
#include "reports/RemovalDetailsReport.h"

namespace tray {

// The sort columns of the lists.
constexpr int SORT_BY_LEVEL = 1;
constexpr int SORT_BY_PID = 2;
constexpr int SORT_BY_FILE = 3;
constexpr int SORT_BY_DATE = 4;
constexpr int SORT_BY_USER = 5;
constexpr int SORT_BY_EVENT = 6;

// A process waiting for its stop is not drawn.
constexpr std::uint32_t PENDING_STOP = 2;

// Message rows: the agent does not run; the list has not come yet.
constexpr std::uint32_t MSG_TABLE_AGENT_STOPPED = 0x7008A;
constexpr std::uint32_t MSG_TABLE_NOT_RECEIVED = 0x7008B;

bool buildQuarantineTable(CQuarantineArray& list, bool agentRunning, CharacteristicRows& characteristics);
bool buildAllowedTable(CTrusteesArray& list, bool agentRunning);
bool buildProcessTable(CProcessArray& list, bool agentRunning);
bool buildActivityTable(CActivityArray& list);

// The process's name with its alternate name in parentheses when it has one.
std::wstring processRowName(const ProcessItem& item);

}  // namespace tray
