#include "SoakLedger.h"

#include <sstream>

namespace soak {

namespace {

constexpr const char* DUMP_MARK = "List dump: ";
constexpr const char* COUNT_MARK = "count ";
constexpr const char* LOCAL_KEY_PREFIX = "local";

std::set<std::string> unionOf(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const std::set<std::string>& itemsOf(const ListDump& dump, const std::string& list) {
    static const std::set<std::string> none;
    const auto found = dump.items.find(list);
    return found == dump.items.end() ? none : found->second;
}

// Each item of `must` missing from `held`, as lines.
void missing(const std::string& what, const std::set<std::string>& must, const std::set<std::string>& held,
             std::vector<std::string>& out) {
    for (const std::string& item : must)
        if (held.count(item) == 0) out.push_back(what + ": acknowledged " + item + " is missing");
}

// Each item of `held` outside `may`, as lines.
void invented(const std::string& what, const std::set<std::string>& held, const std::set<std::string>& may,
              std::vector<std::string>& out) {
    for (const std::string& item : held)
        if (may.count(item) == 0) out.push_back(what + ": " + item + " was never sent whole since the list restarted");
}

}  // namespace

ListDump readListDump(const std::string& trayLog) {
    ListDump dump;
    std::istringstream lines(trayLog);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t mark = line.find(DUMP_MARK);
        if (mark == std::string::npos) continue;
        const std::string rest = line.substr(mark + std::string(DUMP_MARK).size());
        const std::size_t space = rest.find(' ');
        if (space == std::string::npos) continue;
        const std::string list = rest.substr(0, space);
        const std::string item = rest.substr(space + 1);
        if (item.rfind(COUNT_MARK, 0) == 0)
            dump.counts[list] = std::stoul(item.substr(std::string(COUNT_MARK).size()));
        else
            dump.items[list].insert(item);
    }
    return dump;
}

void SoakLedger::record(const Effect& effect, Outcome outcome) {
    if (outcome == Outcome::NotDelivered) return;
    const bool acknowledged = outcome == Outcome::Acknowledged;
    const auto note = [&](Expectation& expectation) {
        expectation.sentWhole.insert(effect.id);
        if (acknowledged) expectation.acknowledged.insert(effect.id);
    };
    switch (effect.kind) {
    case Effect::Kind::None: break;
    case Effect::Kind::QuarantineItem: note(quarantine_); break;
    case Effect::Kind::RemovedItem:
        note(removedSinceRestart_);
        removedEver_.insert(effect.id);
        break;
    case Effect::Kind::AllowedItem: note(allowed_); break;
    case Effect::Kind::ProcessItem: note(processes_); break;
    case Effect::Kind::KeptNotification:
        note(kept_);
        notificationKeys_.insert(effect.id);
        break;
    case Effect::Kind::ShownNotification: notificationKeys_.insert(effect.id); break;
    case Effect::Kind::QuarantineRestart:
        // Only an acknowledged restart is certain; the plan sends restarts without faults.
        if (acknowledged) {
            quarantine_.restart();
            removedSinceRestart_.restart();
        }
        break;
    case Effect::Kind::AllowedRestart:
        if (acknowledged) allowed_.restart();
        break;
    }
}

std::vector<std::string> SoakLedger::differences(const ListDump& dump) const {
    std::vector<std::string> out;
    const std::set<std::string>& quarantine = itemsOf(dump, "quarantine");
    // A removed item waits in the removed list until the frame moves it to the quarantine list; a
    // restart of the quarantine list empties only that list, so one removed before the restart may
    // still move over after it.
    missing("quarantine", quarantine_.acknowledged, quarantine, out);
    invented("quarantine", quarantine, unionOf(quarantine_.sentWhole, removedEver_), out);
    missing("removed", removedSinceRestart_.acknowledged, unionOf(itemsOf(dump, "removed"), quarantine), out);
    invented("removed", itemsOf(dump, "removed"), removedEver_, out);
    missing("allowed", allowed_.acknowledged, itemsOf(dump, "allowed"), out);
    invented("allowed", itemsOf(dump, "allowed"), allowed_.sentWhole, out);
    missing("processes", processes_.acknowledged, itemsOf(dump, "processes"), out);
    invented("processes", itemsOf(dump, "processes"), processes_.sentWhole, out);
    // Notifications without the keep flag may have been shown and gone; each key the tray holds must
    // be one the agent sent, or one of the tray's own ("local" and a number, from the agent's events).
    const std::set<std::string> held = unionOf(itemsOf(dump, "incoming"), itemsOf(dump, "kept"));
    missing("kept notifications", kept_.acknowledged, held, out);
    std::set<std::string> agents;
    for (const std::string& key : unionOf(held, itemsOf(dump, "pop-ups")))
        if (key.rfind(LOCAL_KEY_PREFIX, 0) != 0) agents.insert(key);
    invented("notifications", agents, notificationKeys_, out);
    // Each list holds an id or key once: a count above its distinct items is a duplicate.
    for (const auto& [list, items] : dump.items) {
        const auto counted = dump.counts.find(list);
        if (counted == dump.counts.end() || counted->second != items.size())
            out.push_back(list + ": the dump's count is not its number of distinct items");
    }
    for (const char* list : {"quarantine", "removed", "allowed", "processes", "incoming", "kept", "pop-ups"})
        if (dump.counts.count(list) == 0) out.push_back(std::string(list) + ": not in the dump");
    return out;
}

std::map<std::string, std::size_t> SoakLedger::expectedCounts() const {
    return {{"quarantine", quarantine_.acknowledged.size()},
            {"removed", removedSinceRestart_.acknowledged.size()},
            {"allowed", allowed_.acknowledged.size()},
            {"processes", processes_.acknowledged.size()},
            {"kept notifications", kept_.acknowledged.size()}};
}

}  // namespace soak
