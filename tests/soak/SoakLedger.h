#pragma once
// What the tray program's lists must hold after the soak, kept as the agent side sends: the items
// whose delivery the tray acknowledged since their list last restarted must be there, and nothing
// may be there that was never sent whole since then. The tray's own account comes from the list
// dump it writes to its log at exit ("List dump: <list> <item>").
//
// Detections are kept by node: each one acknowledged must have been answered (the agent got the
// person's decision), wait still, or have been refused at the tray's bound with its log line; no
// more may wait than the bound; and every detection the tray took must have gone one of those ways
// or merged into one of its node that waited (its log line), none lost without a word.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FaultyAgentWriter.h"
#include "SoakPlan.h"

namespace soak {

// The lists as the tray's log tells them: the items of each list by name, and each list's count;
// and the nodes of the detections it merged into a waiting one or refused at its bound, each with
// its number of lines.
struct ListDump {
    std::map<std::string, std::set<std::string>> items;
    std::map<std::string, std::size_t> counts;
    std::map<std::string, std::size_t> mergedDetections, refusedDetections;
};

// What became of detections beyond the tray's log: the decisions the agent got, by node, and how
// many detection dialogs were still shown, unanswered, when the tray ended.
struct DetectionsSeen {
    std::map<std::string, std::size_t> answered;
    std::size_t shownAtExit = 0;
};

// The dump's lines of a tray log's text (lines ending with CRLF or LF).
ListDump readListDump(const std::string& trayLog);

// The sum of the counts, as of lines or decisions by node.
std::size_t totalOf(const std::map<std::string, std::size_t>& counts);

class SoakLedger {
public:
    // `detectionsWaitingAtMost`: the tray's bound on the detections that wait while one is shown.
    explicit SoakLedger(std::size_t detectionsWaitingAtMost) : detectionsWaitingAtMost_(detectionsWaitingAtMost) {}

    // The step went with this outcome.
    void record(const Effect& effect, Outcome outcome);

    // Every way in which the dump and what was seen of detections differ from what the tray was
    // given; empty when none does.
    std::vector<std::string> differences(const ListDump& dump, const DetectionsSeen& seen) const;

    // The items that must be in each list, and the distinct detections that must be accounted for,
    // for the figures.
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
    void detectionDifferences(const ListDump& dump, const DetectionsSeen& seen, std::vector<std::string>& out) const;

    Expectation quarantine_, removedSinceRestart_, allowed_, processes_, kept_, detections_;
    std::set<std::string> removedEver_, notificationKeys_;
    // Detection messages by outcome: the tray took each acknowledged one, and may have taken each
    // unacknowledged one.
    std::size_t detectionsAcknowledged_ = 0, detectionsUnacknowledged_ = 0;
    std::size_t detectionsWaitingAtMost_;
};

}  // namespace soak
