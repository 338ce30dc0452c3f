#pragma once
// The items the user allowed (control-centre page 2), asked for with request kind 1.
#include "models/CAgentArrayBase.h"
#include "models/TrusteeItem.h"

namespace tray {

class CTrusteesArray : public CAgentArrayBase<TrusteeItem> {
public:
    // Columns 3 file name, 4 date, 5 user; at first by file name, ascending.
    static SortState sortState;

    explicit CTrusteesArray(AgentRequests& agent, MonotonicClock clock = steadyClock(),
                            std::uint32_t lockTimeoutMs = vq::LOCK_WAIT_TIMEOUT_MS);

    // Removes the item at the index and deletes it once the lock is released; nothing outside
    // 0..count-1.
    void DeleteAt(int index);
    // The first item with exactly this id, else null; borrowed.
    TrusteeItem* FindById(const std::wstring& id);

protected:
    bool SortsBy(int column) const override;
    int Compare(const TrusteeItem& a, const TrusteeItem& b, int column) const override;
};

}  // namespace tray
