#pragma once
// The soak's messages in the order the agent side sends them: every class the agent sends to the
// user interface, in turn, with list items from small sets of ids (so that what the tray keeps stays
// bounded), detections of a few nodes reported again and again and of nodes reported once, restarts
// of the quarantine list (a new client registration) and the allowed items (an item added), and the
// faults mixed in. The same count gives the same plan.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FaultyAgentWriter.h"

namespace soak {

// What an acknowledged message means for the tray's lists.
struct Effect {
    enum class Kind {
        None,
        QuarantineItem,     // `id` joins the quarantine list
        RemovedItem,        // `id` is removed by the agent: the removed list, or the quarantine list once moved over
        AllowedItem,        // `id` joins the allowed items
        ProcessItem,        // `id` ("<process id> <image name>") joins the monitored processes
        KeptNotification,   // the notification `id` is kept for the message centre
        ShownNotification,  // the notification `id` is only shown, and may be gone
        QuarantineRestart,  // the tray empties its quarantine list and asks for it again
        AllowedRestart,     // the tray empties its allowed items and asks for them again
        Detection,          // a detection of node `id`: it waits, merges into one of its node, or is refused
    };
    Kind kind = Kind::None;
    std::string id;
};

struct Step {
    std::string label;  // the message's class, or what was sent instead
    std::vector<std::uint8_t> bytes;
    Fault fault = Fault::None;
    Effect effect;
};

class SoakPlan {
public:
    explicit SoakPlan(std::uint64_t messageCount);

    // The steps of message `index` (0 to count-1): usually one, two for a restart of the allowed
    // items. Restarts come in the first nine tenths, so that the lists fill again before the end.
    std::vector<Step> stepsAt(std::uint64_t index);

    // The registration that restarts the quarantine list, with its own client id.
    static Step clientRegistration(std::uint16_t clientId);
    // The restart of the allowed items: their end first, so that no earlier request holds the
    // tray's next one back, then an item added, on which the tray asks for the list again.
    static std::vector<Step> allowedRestart();
    // One item of each allowed id.
    static std::vector<Step> allowedRound();
    // A burst of `distinct` detections of nodes of their own: its first, which the tray shows, and
    // the rest, among which the second one's node is reported again after every fifth.
    static Step burstsFirstDetection();
    static std::vector<Step> restOfBurst(std::size_t distinct);

private:
    Step listStep(std::uint64_t turn);
    Step faulty(Step step);

    std::uint64_t count_;
    std::uint64_t restartInterval_;
    std::uint64_t keptInterval_;
    std::uint64_t stallInterval_;
    std::vector<std::string> classes_;
    std::vector<std::vector<std::uint8_t>> defaults_;
    std::mt19937 random_;
    std::uint16_t nextClientId_ = 100;
    std::uint32_t nextProcessId_ = 4000;
    unsigned nextEvent_ = 0;
};

}  // namespace soak
