#pragma once
// The lists the agent sends whole on request, the monitored processes and the allowed items: the
// locked array with the received and requested flags, the request throttle and the end-of-list
// handshake.
//
// States: empty (neither flag), awaiting (requested: a request was sent and its list's end has not
// come), received (the end came). A request empties the list first; a second request within 20
// seconds of an unanswered one is not sent; after the end of the list the next request goes at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "models/AgentRequests.h"
#include "models/LockedArray.h"
#include "models/RequestThrottle.h"
#include "foundation/TrayLog.h"

namespace tray {

// What distinguishes the two lists when they ask the agent and drop an item.
struct AgentListIdentity {
    RequestKind kind;
    const wchar_t* sendFailedLine;  // the tray-log line of a failed request
    std::uint32_t sendFailedLineNumber;
    const wchar_t* droppedLine;  // the tray-log line of an item the list could not take
};

template <class Item>
class CAgentArrayBase : public LockedArray<Item> {
public:
    CAgentArrayBase(const AgentListIdentity& identity, SortState& sortState, AgentRequests& agent, MonotonicClock clock,
                    std::uint32_t lockTimeoutMs)
        : LockedArray<Item>(sortState, lockTimeoutMs), identity_(identity), agent_(agent), throttle_(std::move(clock)) {}

    // Appends the item; true when the list took it. An item the list could not take (its lock
    // timed out) is deleted here, with a tray-log line.
    bool Add(std::unique_ptr<Item> item) {
        if (!item) return false;
        std::unique_ptr<Item> refused = this->tryAppend(std::move(item));
        if (!refused) return true;
        writeTrayLog(identity_.droppedLine);
        return false;
    }

    // Deletes every item and clears received.
    void RemoveAll() {
        ExclusiveHold hold(this->lock_);
        if (!hold) return;
        received_ = false;
        this->items_.clear();
    }

    // Asks the agent for the whole list again, unless a request younger than 20 seconds is still
    // awaited. The list is emptied first, also when the sending fails (the page then shows its
    // not-received row).
    void RequestFromAgent() {
        ExclusiveHold hold(this->lock_);
        if (!hold || throttle_.awaiting(requested_)) return;
        RemoveAll();
        if (agent_.SendRequestInfoCmd(identity_.kind)) {
            requested_ = true;
            throttle_.markSent();
        } else {
            writeTrayLog(identity_.sendFailedLine, identity_.sendFailedLineNumber);
        }
    }

    // The end of the agent's list: under the list's exclusive lock, `reselect` ticks again the items
    // of the saved selection, received is set, requested cleared and the list sorted. False when the
    // lock could not be had; the caller refreshes the page in either case.
    bool EndOfList(const std::function<void(Item&)>& reselect) {
        ExclusiveHold hold(this->lock_);
        if (!hold) return false;
        if (reselect)
            for (std::unique_ptr<Item>& item : this->items_) reselect(*item);
        received_ = true;
        requested_ = false;
        this->Sort();
        return true;
    }

    // After the agent accepted the shutdown: the list is emptied and no request is awaited.
    void ForgetAfterAgentStop() {
        ExclusiveHold hold(this->lock_);
        if (!hold) return;
        RemoveAll();
        requested_ = false;
    }

    bool IsReceived() const { return received_; }
    bool IsRequested() const { return requested_; }

private:
    const AgentListIdentity identity_;
    AgentRequests& agent_;
    std::atomic<bool> received_{false};
    std::atomic<bool> requested_{false};
    // Read and changed under the exclusive lock.
    RequestThrottle throttle_ GUARDED_BY(this->lock_);
};

}  // namespace tray
