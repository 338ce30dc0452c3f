#include "SoakPlan.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Kernel/AgentMessages.h"
#include "Kernel/StatusFamilies.h"
#include "agent/MessageEncoder.h"
#include "utility/StringConversion.h"

namespace soak {

namespace {

// Kinds of ids, each from a small set, so that the lists keep a bounded number of items.
constexpr unsigned QUARANTINE_IDS = 48;
constexpr unsigned REMOVED_IDS = 16;
constexpr unsigned ALLOWED_IDS = 48;
constexpr unsigned NOTIFICATION_KEYS = 16;
constexpr std::uint8_t KEEP_IN_MESSAGE_CENTRE = 0x01;
constexpr std::uint8_t SHOW_AS_POPUP = 0x02;
constexpr std::uint16_t PRIMARY_ACCESS = 2;
// Every other detection is of one of a few nodes that the agent reports again and again, which
// merge into their node's detection while it waits; the others are of nodes reported once.
constexpr unsigned REPEATED_NODES = 4;
constexpr std::uint64_t REPEATED_NODE_BASE = 9000;
constexpr std::uint64_t ONCE_NODE_BASE = 100000;
constexpr std::uint64_t BURST_NODE_BASE = 900000;
constexpr std::size_t BURST_REPEAT_EVERY = 5;
// The kinds listStep builds itself before the classes sent with their defaults.
constexpr std::uint64_t OWN_KINDS = 6;

// Classes the plan builds with fields of its own, or sends only as restarts.
const std::set<std::string> BUILT_BY_THE_PLAN = {
    "ClientRegistrationMsgStruct", "RIDListItemAddedMsgStruct", "RIDRemovedMsgStruct", "TrusteeListItemAddedMsgStruct",
    "TrusteeAddedMsgStruct", "PIDListItemAddedMsgStruct", "NotificationMsgStruct", "RIDRestoredMsgStruct",
    "RIDDetailsMsgStruct", "ReportableEventMsgStruct", "MalwareDetectedMsgStruct"};

std::vector<std::uint8_t> packed(vq::Container& message) {
    const std::uint32_t length = message.pack();
    if (length == 0) throw std::runtime_error("a soak message did not pack");
    return std::vector<std::uint8_t>(message.getBuffer(), message.getBuffer() + length);
}

std::wstring wide(const std::string& text) { return vq::utf8ToWide(text); }

template <class Message>
Step stepOf(const char* label, Message& message, Effect effect = {}) {
    return Step{label, packed(message), Fault::None, std::move(effect)};
}

Step quarantineItem(unsigned n) {
    vq::RIDListItemAddedMsgStruct item;
    const std::string id = "Q-" + std::to_string(n % QUARANTINE_IDS);
    item.rid = wide(id);
    item.date = L"2026-12-14T21:00:00Z";
    item.text3 = L"C:\\TEMP\\SAMPLE" + std::to_wstring(n % QUARANTINE_IDS) + L".EXE";
    item.text5 = L"Trojan.Win32.Sample";
    item.text6 = L"Trojan";
    item.removalDetails = L"<report/>";
    item.number1 = n % 4;
    return stepOf("RIDListItemAddedMsgStruct", item, {Effect::Kind::QuarantineItem, id});
}

Step removedItem(unsigned n) {
    vq::RIDRemovedMsgStruct removed;
    const std::string id = "R-" + std::to_string(n % REMOVED_IDS);
    removed.rid = wide(id);
    removed.date = L"2026-12-14T21:00:00Z";
    removed.text3 = L"C:\\TEMP\\REMOVED" + std::to_wstring(n % REMOVED_IDS) + L".EXE";
    removed.text5 = L"Worm.Win32.Sample";
    return stepOf("RIDRemovedMsgStruct", removed, {Effect::Kind::RemovedItem, id});
}

Step allowedItem(unsigned n) {
    vq::TrusteeListItemAddedMsgStruct item;
    const std::string id = "T-" + std::to_string(n % ALLOWED_IDS);
    item.trusteeId = wide(id);
    item.date = L"2026-12-14T21:00:00Z";
    item.path = L"C:\\PROGRAM FILES\\TOOL" + std::to_wstring(n % ALLOWED_IDS) + L"\\TOOL.EXE";
    item.flag1 = 1;
    return stepOf("TrusteeListItemAddedMsgStruct", item, {Effect::Kind::AllowedItem, id});
}

Step notification(unsigned n) {
    vq::NotificationMsgStruct note;
    const bool kept = n % 2 == 0;
    const std::string key = (kept ? "NK-" : "NP-") + std::to_string(n / 2 % NOTIFICATION_KEYS);
    note.key = wide(key);
    note.flags = kept ? KEEP_IN_MESSAGE_CENTRE | (n % 4 == 0 ? SHOW_AS_POPUP : 0) : SHOW_AS_POPUP;
    note.title = L"Soak notice";
    note.body = L"<b>Message</b> number " + std::to_wstring(n);
    note.durationSeconds = 5;
    note.width = 300;
    note.height = 120;
    const Effect::Kind kind = kept ? Effect::Kind::KeptNotification : Effect::Kind::ShownNotification;
    return stepOf("NotificationMsgStruct", note, Effect{kind, key});
}

// Restorations and details of ids the lists may or may not hold: they change an item's texts, never
// the lists' members.
Step restoredOrDetails(unsigned n) {
    if (n % 2 == 0) {
        vq::RIDRestoredMsgStruct restored;
        restored.rid = L"S-" + std::to_wstring(n % 8);
        restored.restorationDetails = L"<report/>";
        return stepOf("RIDRestoredMsgStruct", restored);
    }
    vq::RIDDetailsMsgStruct details;
    details.rid = wide("Q-" + std::to_string(n % QUARANTINE_IDS));
    details.removalDetails = L"<report kind=\"details\"/>";
    return stepOf("RIDDetailsMsgStruct", details);
}

// A detection as the agent reports it for the activity page: the configuration's event, which plays
// the icon, shows a notification of the tray's own and adds an activity row.
Step reportableEvent(unsigned n) {
    const nlohmann::json parameters = nlohmann::json::array(
        {nlohmann::json::array({"threat", "Soak.Sample." + std::to_string(n % 8)}), nlohmann::json::array({"path", "C:\\Temp"})});
    std::vector<std::uint8_t> bytes;
    std::string problem;
    if (!agent::encodeMessage({{"message", "ReportableEventMsgStruct"}, {"fields", {"ThreatDetected", parameters}}}, bytes,
                              problem))
        throw std::runtime_error("ReportableEventMsgStruct: " + problem);
    return Step{"ReportableEventMsgStruct", std::move(bytes), Fault::None, {}};
}

Step detection(std::uint64_t node) {
    vq::MalwareDetectedMsgStruct detected;
    detected.nodeId = node;
    detected.text1 = L"C:\\TEMP\\DETECTED" + std::to_wstring(node) + L".EXE";
    detected.text2 = L"0101";
    detected.text3 = L"Trojan.Win32.Sample";
    detected.text4 = L"Trojan";
    detected.number1 = 3;
    return stepOf("MalwareDetectedMsgStruct", detected, {Effect::Kind::Detection, std::to_string(node)});
}

Step streamDetection(unsigned n) {
    return detection(n % 2 == 1 ? REPEATED_NODE_BASE + n / 2 % REPEATED_NODES : ONCE_NODE_BASE + n / 2);
}

Step processItem(std::uint32_t processId) {
    vq::PIDListItemAddedMsgStruct item;
    item.processId = processId;
    item.nodeId = processId;
    item.text1 = L"tool" + std::to_wstring(processId) + L".exe";
    item.text2 = L"c:\\tools\\" + item.text1;
    item.text3 = L"0101";
    item.text5 = L"Soak Tools";
    return stepOf("PIDListItemAddedMsgStruct", item,
                  {Effect::Kind::ProcessItem, std::to_string(processId) + " " + vq::wideToUtf8(item.text1)});
}

}  // namespace

SoakPlan::SoakPlan(std::uint64_t messageCount)
    : count_(messageCount),
      restartInterval_(std::max<std::uint64_t>(300, messageCount / 40)),
      keptInterval_(std::max<std::uint64_t>(25, messageCount / 400)),
      stallInterval_(std::max<std::uint64_t>(3000, messageCount / 20)),
      random_(25) {
    for (const std::string& name : agent::messageClassNames()) {
        if (BUILT_BY_THE_PLAN.count(name) != 0) continue;
        std::vector<std::uint8_t> bytes;
        std::string problem;
        if (!agent::encodeMessage(nlohmann::json{{"message", name}}, bytes, problem))
            throw std::runtime_error(name + ": " + problem);
        classes_.push_back(name);
        defaults_.push_back(std::move(bytes));
    }
}

Step SoakPlan::clientRegistration(std::uint16_t clientId) {
    vq::ClientRegistrationMsgStruct registration;
    registration.clientId = clientId;
    registration.accessLevel = PRIMARY_ACCESS;
    return stepOf("ClientRegistrationMsgStruct", registration, {Effect::Kind::QuarantineRestart, ""});
}

std::vector<Step> SoakPlan::allowedRestart() {
    vq::TrusteeEndOfListMsgStruct end;
    vq::TrusteeAddedMsgStruct added;
    return {stepOf("TrusteeEndOfListMsgStruct", end),
            stepOf("TrusteeAddedMsgStruct", added, {Effect::Kind::AllowedRestart, ""})};
}

std::vector<Step> SoakPlan::allowedRound() {
    std::vector<Step> steps;
    for (unsigned n = 0; n < ALLOWED_IDS; ++n) steps.push_back(allowedItem(n));
    return steps;
}

Step SoakPlan::burstsFirstDetection() { return detection(BURST_NODE_BASE); }

std::vector<Step> SoakPlan::restOfBurst(std::size_t distinct) {
    std::vector<Step> steps;
    for (std::size_t n = 1; n < distinct; ++n) {
        steps.push_back(detection(BURST_NODE_BASE + n));
        if (n % BURST_REPEAT_EVERY == 0) steps.push_back(detection(BURST_NODE_BASE + 1));
    }
    return steps;
}

Step SoakPlan::listStep(std::uint64_t turn) {
    // The plan's own six kinds, then each of the other classes with its defaults.
    const std::uint64_t wheel = OWN_KINDS + classes_.size();
    const std::uint64_t slot = turn % wheel;
    const auto n = static_cast<unsigned>(turn / wheel);
    switch (slot) {
    case 0: return quarantineItem(n);
    case 1: return allowedItem(n);
    case 2: return notification(n);
    case 3: return removedItem(n);
    case 4: return restoredOrDetails(n);
    case 5: return streamDetection(n);
    default: return Step{classes_[slot - OWN_KINDS], defaults_[slot - OWN_KINDS], Fault::None, {}};
    }
}

// The faults of an ordinary message: some acknowledgements dropped, some messages garbled or cut,
// some connections left early, an occasional slow writer.
Step SoakPlan::faulty(Step step) {
    const unsigned roll = std::uniform_int_distribution<unsigned>(0, 999)(random_);
    if (roll < 30) {
        step.fault = Fault::AckDropped;
    } else if (roll < 50) {
        std::vector<std::uint8_t> garbage(std::uniform_int_distribution<std::size_t>(1, 600)(random_));
        for (std::uint8_t& byte : garbage) byte = static_cast<std::uint8_t>(random_());
        // Half of them start like a message the tray knows, so that the factory reads on; a single
        // byte is too short for any message.
        const std::size_t header = std::min({std::size_t{8}, step.bytes.size(), garbage.size()});
        if (roll % 2 == 0) std::copy_n(step.bytes.begin(), header, garbage.begin());
        return Step{"garbage", std::move(garbage), Fault::None, {}};
    } else if (roll < 70 && step.bytes.size() > 2) {
        step.bytes.resize(std::uniform_int_distribution<std::size_t>(2, step.bytes.size() - 1)(random_));
        return Step{"truncated", std::move(step.bytes), Fault::None, {}};
    } else if (roll < 80) {
        step.fault = Fault::EmptyDisconnect;
    } else if (roll < 90) {
        step.fault = Fault::DisconnectBeforeAck;
    } else if (roll < 92) {
        step.fault = Fault::SlowWriter;
    }
    return step;
}

std::vector<Step> SoakPlan::stepsAt(std::uint64_t index) {
    // Restarts go without faults: whether the tray took them must be certain.
    if (index < count_ * 9 / 10) {
        if (index % restartInterval_ == restartInterval_ / 2) return {clientRegistration(nextClientId_++)};
        if (index % restartInterval_ == restartInterval_ - 1) return allowedRestart();
    }
    if (index % stallInterval_ == stallInterval_ / 3) {
        Step step = listStep(index);
        step.fault = Fault::StalledWriter;
        return {step};
    }
    if (index % stallInterval_ == 2 * stallInterval_ / 3) {
        Step step = listStep(index);
        step.fault = Fault::StalledBeforeAck;
        return {step};
    }
    // Process items are kept as long as the program runs (the agent sends that list whole on the
    // tray's request, which only the control centre makes), and each event's notification stays in
    // the message centre until the person deletes it, so only a few hundred of each go.
    if (index % keptInterval_ == 0) return {faulty(processItem(nextProcessId_++))};
    if (index % keptInterval_ == keptInterval_ / 2) return {faulty(reportableEvent(nextEvent_++))};
    return {faulty(listStep(index))};
}

}  // namespace soak
