#include "SoakLedger.h"

#include <sstream>

namespace soak {

namespace {

constexpr const char* DUMP_MARK = "List dump: ";
constexpr const char* COUNT_MARK = "count ";
constexpr const char* LOCAL_KEY_PREFIX = "local";
// The tray's lines about a detection it did not queue: "Detection <node> merged into ..." and
// "Detection <node> not held: ...".
constexpr const char* DETECTION_MARK = "Detection ";
constexpr const char* MERGED_MARK = " merged into ";
constexpr const char* REFUSED_MARK = " not held: ";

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

std::set<std::string> keysOf(const std::map<std::string, std::size_t>& counts) {
    std::set<std::string> keys;
    for (const auto& entry : counts) keys.insert(entry.first);
    return keys;
}

// Counts the line when it tells of a detection merged or refused.
void readDetectionLine(const std::string& line, ListDump& dump) {
    const std::size_t mark = line.find(DETECTION_MARK);
    if (mark == std::string::npos) return;
    const std::size_t node = mark + std::string(DETECTION_MARK).size();
    const std::size_t end = line.find_first_not_of("0123456789", node);
    if (end == node || end == std::string::npos) return;
    const std::string id = line.substr(node, end - node);
    if (line.compare(end, std::string(MERGED_MARK).size(), MERGED_MARK) == 0) ++dump.mergedDetections[id];
    if (line.compare(end, std::string(REFUSED_MARK).size(), REFUSED_MARK) == 0) ++dump.refusedDetections[id];
}

}  // namespace

std::size_t totalOf(const std::map<std::string, std::size_t>& counts) {
    std::size_t sum = 0;
    for (const auto& entry : counts) sum += entry.second;
    return sum;
}

ListDump readListDump(const std::string& trayLog) {
    ListDump dump;
    std::istringstream lines(trayLog);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t mark = line.find(DUMP_MARK);
        if (mark == std::string::npos) {
            readDetectionLine(line, dump);
            continue;
        }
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
    case Effect::Kind::Detection:
        note(detections_);
        ++(acknowledged ? detectionsAcknowledged_ : detectionsUnacknowledged_);
        break;
    }
}

void SoakLedger::detectionDifferences(const ListDump& dump, const DetectionsSeen& seen,
                                      std::vector<std::string>& out) const {
    const std::set<std::string>& waiting = itemsOf(dump, "detections");
    std::vector<std::string> unaccounted;
    for (const std::string& node : detections_.acknowledged)
        if (seen.answered.count(node) == 0 && waiting.count(node) == 0 && dump.refusedDetections.count(node) == 0)
            unaccounted.push_back(node);
    // A dialog still shown at the end showed one of them, which nobody answered.
    if (unaccounted.size() > seen.shownAtExit)
        for (const std::string& node : unaccounted)
            out.push_back("detections: acknowledged " + node +
                          " was neither answered, waiting nor refused at the bound");
    for (const std::string& node : unionOf(unionOf(keysOf(seen.answered), waiting),
                                           unionOf(keysOf(dump.mergedDetections), keysOf(dump.refusedDetections))))
        if (detections_.sentWhole.count(node) == 0) out.push_back("detections: " + node + " was never sent whole");
    const auto counted = dump.counts.find("detections");
    const std::size_t waitingCount = counted == dump.counts.end() ? 0 : counted->second;
    if (waitingCount > detectionsWaitingAtMost_)
        out.push_back("detections: " + std::to_string(waitingCount) + " wait, more than the bound of " +
                      std::to_string(detectionsWaitingAtMost_));
    // Each detection the tray took waited (to be answered, shown at the end or still waiting),
    // merged into one of its node, or was refused: the sum lies between the detections the tray
    // acknowledged and all it may have taken.
    const std::size_t accounted = totalOf(seen.answered) + seen.shownAtExit + waitingCount +
                                  totalOf(dump.mergedDetections) + totalOf(dump.refusedDetections);
    if (accounted < detectionsAcknowledged_ || accounted > detectionsAcknowledged_ + detectionsUnacknowledged_)
        out.push_back("detections: the tray accounts for " + std::to_string(accounted) + ", but took from " +
                      std::to_string(detectionsAcknowledged_) + " to " +
                      std::to_string(detectionsAcknowledged_ + detectionsUnacknowledged_));
}

std::vector<std::string> SoakLedger::differences(const ListDump& dump, const DetectionsSeen& seen) const {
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
    detectionDifferences(dump, seen, out);
    for (const char* list :
         {"quarantine", "removed", "allowed", "processes", "incoming", "kept", "pop-ups", "detections"})
        if (dump.counts.count(list) == 0) out.push_back(std::string(list) + ": not in the dump");
    return out;
}

std::map<std::string, std::size_t> SoakLedger::expectedCounts() const {
    return {{"quarantine", quarantine_.acknowledged.size()},
            {"removed", removedSinceRestart_.acknowledged.size()},
            {"allowed", allowed_.acknowledged.size()},
            {"processes", processes_.acknowledged.size()},
            {"kept notifications", kept_.acknowledged.size()},
            {"detections", detections_.acknowledged.size()}};
}

}  // namespace soak
