// The soak's account of what the tray's lists must hold, against the dump the tray writes: each kind
// of difference is found, and what may differ is let be.
#include "SoakLedger.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using soak::Effect;
using soak::Outcome;

// One planned step as the ledger sees it: its kind, its id and how the delivery went.
struct Sent {
    Effect::Kind kind;
    std::string id;
    Outcome outcome;
};

// The ledger's bound on waiting detections; with 2, three waiting nodes exceed it.
constexpr std::size_t BOUND = 2;
// A prefix like the tray's log lines; the reader looks for its marks anywhere in a line, so the
// prefix must not matter.
constexpr const char* STAMP = "26/12/14 09:00:00. ";

// A dump with every list present and `lines` ("<list> <item>") in it, counted, after the tray's
// other lines `logged`.
std::string dumpOf(const std::vector<std::string>& lines, const std::vector<std::string>& logged = {}) {
    std::string text;
    // Every line ends in CRLF, so the reader's removal of the trailing carriage return is
    // exercised too.
    for (const std::string& line : logged) text += STAMP + line + "\r\n";
    // Every list starts at zero so each gets a count line; otherwise the ledger would report it as
    // missing from the dump.
    std::map<std::string, int> counts = {{"quarantine", 0}, {"removed", 0}, {"allowed", 0}, {"processes", 0},
                                         {"incoming", 0},   {"kept", 0},    {"pop-ups", 0}, {"detections", 0}};
    for (const std::string& line : lines) {
        text += STAMP + std::string("List dump: ") + line + "\r\n";
        // The list is the text before the first space: "allowed T-1" adds one to allowed. A
        // repeated line counts twice, which "an item twice" needs: count 2 against one distinct
        // item.
        ++counts[line.substr(0, line.find(' '))];
    }
    for (const auto& [list, count] : counts)
        text += STAMP + std::string("List dump: ") + list + " count " + std::to_string(count) + "\r\n";
    return text;
}

// Expected differences are compared in order, so they must follow the order in which differences()
// writes them.
struct Case {
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::string> dumped;
    std::vector<std::string> differences;
};

TEST(SoakLedger, FindsWhatTheTrayLostOrInventedAndLetsTheUncertainBe) {
    const Effect::Kind Q = Effect::Kind::QuarantineItem, R = Effect::Kind::RemovedItem, T = Effect::Kind::AllowedItem,
                       K = Effect::Kind::KeptNotification, S = Effect::Kind::ShownNotification;
    // Traced: in "a restart empties the list", the acknowledged restart clears Q-1 from both
    // quarantine sets, so the dumped Q-1 is invented. A removed item stays in removedEver_, so the
    // dumped R-1 survives the same restart.
    const Case cases[] = {
        {"all there",
         {{Q, "Q-1", Outcome::Acknowledged}, {T, "T-1", Outcome::Acknowledged}},
         {"quarantine Q-1", "allowed T-1"},
         {}},
        {"an acknowledged item lost", {{Q, "Q-1", Outcome::Acknowledged}}, {}, {"quarantine: acknowledged Q-1 is missing"}},
        {"an item never sent", {}, {"allowed T-9"}, {"allowed: T-9 was never sent whole since the list restarted"}},
        {"an unacknowledged item may be there or not",
         {{Q, "Q-1", Outcome::Unacknowledged}, {Q, "Q-2", Outcome::Unacknowledged}}, {"quarantine Q-1"}, {}},
        {"an item not delivered must not be there", {{Q, "Q-1", Outcome::NotDelivered}}, {"quarantine Q-1"},
         {"quarantine: Q-1 was never sent whole since the list restarted"}},
        {"a restart empties the list",
         {{Q, "Q-1", Outcome::Acknowledged}, {Effect::Kind::QuarantineRestart, "", Outcome::Acknowledged}},
         {"quarantine Q-1"},
         {"quarantine: Q-1 was never sent whole since the list restarted"}},
        {"a removed item moved over to the quarantine list", {{R, "R-1", Outcome::Acknowledged}}, {"quarantine R-1"}, {}},
        {"a removed item still waiting for the frame when the list restarted moves over after it",
         {{R, "R-1", Outcome::Acknowledged}, {Effect::Kind::QuarantineRestart, "", Outcome::Acknowledged}},
         {"quarantine R-1"},
         {}},
        {"a kept notification lost, a shown one gone",
         {{K, "NK-1", Outcome::Acknowledged}, {S, "NP-1", Outcome::Acknowledged}}, {"pop-ups NP-1"},
         {"kept notifications: acknowledged NK-1 is missing"}},
        {"a kept notification still on its way", {{K, "NK-1", Outcome::Acknowledged}}, {"incoming NK-1"}, {}},
        {"an item twice", {{T, "T-1", Outcome::Acknowledged}}, {"allowed T-1", "allowed T-1"},
         {"allowed: the dump's count is not its number of distinct items"}},
    };
    for (const Case& each : cases) {
        // A fresh ledger per case, since record only ever adds to what it holds.
        soak::SoakLedger ledger(BOUND);
        for (const Sent& sent : each.sent) ledger.record(Effect{sent.kind, sent.id}, sent.outcome);
        // Each case passes an empty DetectionsSeen and a dump without detection lines, so only the
        // list checks can report anything.
        EXPECT_EQ(ledger.differences(soak::readListDump(dumpOf(each.dumped)), {}), each.differences) << each.name;
    }
}

// The tray's lines about the detections it did not queue.
std::string merged(const char* node) {
    // The reader needs "Detection ", then digits, then " merged into " right after them.
    return "Detection " + std::string(node) + " merged into the waiting detection of its node (c:\\temp\\x.exe).";
}
// The node must be all digits; any other character right after "Detection " makes the reader skip
// the line.
std::string refused(const char* node) {
    return "Detection " + std::string(node) + " not held: 2 detections wait to be shown already; the agent handles "
           "it unanswered (c:\\temp\\x.exe).";
}

struct DetectionCase {
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::string> waiting;  // the dump's "detections <node>"
    std::vector<std::string> logged;   // the tray's lines
    std::vector<std::pair<std::string, std::size_t>> answered;
    std::size_t shownAtExit;
    std::vector<std::string> differences;
};

// In the first case node 2 goes twice, so five are acknowledged; the tray accounts for 1 answered,
// 2 waiting, 1 merged and 1 refused, also five.
TEST(SoakLedger, AccountsForEveryDetectionByItsNode) {
    const Effect::Kind D = Effect::Kind::Detection;
    const Outcome A = Outcome::Acknowledged, U = Outcome::Unacknowledged;
    // "one lost": the tray accounts for 1 against 2 acknowledged, and no dialog shown at exit
    // covers node 2. With shownAtExit 1, the next case accounts for 2 and reports nothing.
    const DetectionCase cases[] = {
        {"answered, waiting, merged and refused",
         {{D, "1", A}, {D, "2", A}, {D, "3", A}, {D, "2", A}, {D, "4", A}},
         {"detections 2", "detections 3"},
         {merged("2"), refused("4")},
         {{"1", 1}},
         0,
         {}},
        {"one lost",
         {{D, "1", A}, {D, "2", A}},
         {},
         {},
         {{"1", 1}},
         0,
         {"detections: acknowledged 2 was neither answered, waiting nor refused at the bound",
          "detections: the tray accounts for 1, but took from 2 to 2"}},
        {"the one still shown at the end", {{D, "1", A}, {D, "2", A}}, {}, {}, {{"1", 1}}, 1, {}},
        {"more waiting than the bound",
         {{D, "1", A}, {D, "2", A}, {D, "3", A}},
         {"detections 1", "detections 2", "detections 3"},
         {},
         {},
         0,
         {"detections: 3 wait, more than the bound of 2"}},
        {"a node never sent",
         {},
         {},
         {refused("9")},
         {{"8", 1}},
         0,
         {"detections: 8 was never sent whole", "detections: 9 was never sent whole",
          "detections: the tray accounts for 2, but took from 0 to 0"}},
        {"an unacknowledged one may have been taken",
         {{D, "1", A}, {D, "2", U}},
         {},
         {refused("2")},
         {{"1", 1}},
         0,
         {}},
        {"or not", {{D, "1", A}, {D, "2", U}}, {}, {}, {{"1", 1}}, 0, {}},
        {"a repeat that went without a word",
         {{D, "1", A}, {D, "1", A}},
         {"detections 1"},
         {},
         {},
         0,
         {"detections: the tray accounts for 1, but took from 2 to 2"}},
        {"answered twice: shown again after its first answer", {{D, "1", A}, {D, "1", A}}, {}, {}, {{"1", 2}}, 0, {}},
    };
    for (const DetectionCase& each : cases) {
        soak::SoakLedger ledger(BOUND);
        for (const Sent& sent : each.sent) ledger.record(Effect{sent.kind, sent.id}, sent.outcome);
        soak::DetectionsSeen seen;
        // Copies the (node, count) pairs into the map; a repeated node would keep only its first
        // count.
        seen.answered.insert(each.answered.begin(), each.answered.end());
        seen.shownAtExit = each.shownAtExit;
        // The waiting nodes become "detections <node>" lines, so the detections count equals their
        // number.
        EXPECT_EQ(ledger.differences(soak::readListDump(dumpOf(each.waiting, each.logged)), seen), each.differences)
            << each.name;
    }
}

// Only quarantine has a count here, so each of the other seven lists is reported absent, in the
// final loop's order. No other check reports anything, since the ledger and the dump both hold
// nothing.
TEST(SoakLedger, AListMissingFromTheDumpIsADifference) {
    soak::SoakLedger ledger(BOUND);
    const std::vector<std::string> differences =
        ledger.differences(soak::readListDump("List dump: quarantine count 0\r\n"), {});
    EXPECT_EQ(differences.size(), 7u);
    EXPECT_EQ(differences.front(), "removed: not in the dump");
    EXPECT_EQ(differences.back(), "detections: not in the dump");
}

}  // namespace
