#pragma once
// The processes the agent monitors (control-centre page 3), asked for with request kind 2.
#include "models/CAgentArrayBase.h"
#include "models/CCharacteristics.h"
#include "models/ProcessItem.h"

namespace tray {

class CProcessArray : public CAgentArrayBase<ProcessItem> {
public:
    // Columns 1 level, 2 process id, 3 file name, 4 date; at first by process id, ascending.
    static SortState sortState;

    CProcessArray(AgentRequests& agent, CCharacteristics& characteristics, MonotonicClock clock = steadyClock(),
                  std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS);

    // Removes and deletes the first item with the given item's process id; nothing when none has it.
    void RemoveByPid(const ProcessItem& item);

    // The details of one row; the caller holds the list's lock. Empty while the list has not been
    // received, so a stale row shows no details.
    void BuildDetailsHtml(const ProcessItem& item, std::wstring& out);

protected:
    bool SortsBy(int column) const override;
    int Compare(const ProcessItem& a, const ProcessItem& b, int column) const override;

private:
    CCharacteristics& characteristics_;
};

}  // namespace tray
