// The soak's account of what the tray's lists must hold, against the dump the tray writes: each kind
// of difference is found, and what may differ is let be.
#include "SoakLedger.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using soak::Effect;
using soak::Outcome;

struct Sent {
    Effect::Kind kind;
    std::string id;
    Outcome outcome;
};

// A dump with every list present and `lines` ("<list> <item>") in it, counted.
std::string dumpOf(const std::vector<std::string>& lines) {
    std::string text;
    std::map<std::string, int> counts = {{"quarantine", 0}, {"removed", 0}, {"allowed", 0}, {"processes", 0},
                                         {"incoming", 0},   {"kept", 0},    {"pop-ups", 0}};
    for (const std::string& line : lines) {
        text += "26/12/14 09:00:00. List dump: " + line + "\r\n";
        ++counts[line.substr(0, line.find(' '))];
    }
    for (const auto& [list, count] : counts)
        text += "26/12/14 09:00:00. List dump: " + list + " count " + std::to_string(count) + "\r\n";
    return text;
}

struct Case {
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::string> dumped;
    std::vector<std::string> differences;
};

TEST(SoakLedger, FindsWhatTheTrayLostOrInventedAndLetsTheUncertainBe) {
    const Effect::Kind Q = Effect::Kind::QuarantineItem, R = Effect::Kind::RemovedItem, T = Effect::Kind::AllowedItem,
                       K = Effect::Kind::KeptNotification, S = Effect::Kind::ShownNotification;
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
        soak::SoakLedger ledger;
        for (const Sent& sent : each.sent) ledger.record(Effect{sent.kind, sent.id}, sent.outcome);
        EXPECT_EQ(ledger.differences(soak::readListDump(dumpOf(each.dumped))), each.differences) << each.name;
    }
}

TEST(SoakLedger, AListMissingFromTheDumpIsADifference) {
    soak::SoakLedger ledger;
    const std::vector<std::string> differences = ledger.differences(soak::readListDump("List dump: quarantine count 0\r\n"));
    EXPECT_EQ(differences.size(), 6u);
    EXPECT_EQ(differences.front(), "removed: not in the dump");
}

}  // namespace
