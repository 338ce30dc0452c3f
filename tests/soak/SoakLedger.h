#pragma once
// What the tray program's lists must hold after the soak, kept as the agent side sends: the items
// whose delivery the tray acknowledged since their list last restarted must be there, and nothing
// may be there that was never sent whole since then. The tray's own account comes from the list
// dump it writes to its log at exit ("List dump: <list> <item>").
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FaultyAgentWriter.h"
#include "SoakPlan.h"

namespace soak {

// The lists as the tray's log tells them: the items of each list by name, and each list's count.
struct ListDump {
    std::map<std::string, std::set<std::string>> items;
    std::map<std::string, std::size_t> counts;
};

// The dump's lines of a tray log's text (lines ending with CRLF or LF).
ListDump readListDump(const std::string& trayLog);

class SoakLedger {
public:
    // The step went with this outcome.
    void record(const Effect& effect, Outcome outcome);

    // Every way in which the dump differs from what the tray was given; empty when none does.
    std::vector<std::string> differences(const ListDump& dump) const;

    // The items that must be in each list, for the figures.
    std::map<std::string, std::size_t> expectedCounts() const;

private:
    // Per kind of list: the items acknowledged, and those sent whole, since its last restart.
    struct Expectation {
        std::set<std::string> acknowledged;
        std::set<std::string> sentWhole;
        void restart() {
            acknowledged.clear();
            sentWhole.clear();
        }
    };
    Expectation quarantine_, removedSinceRestart_, allowed_, processes_, kept_;
    std::set<std::string> removedEver_, notificationKeys_;
};

}  // namespace soak
