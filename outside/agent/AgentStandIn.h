#pragma once
// The agent as the system's programs meet it. It takes what the command device delivers, checks the
// challenge (and the password of a shutdown or log-feature command), reports each command to the
// test that scripts it, and answers as the agent does: a status command that names the tray
// program's channel registers that client (client registration message), a request for lists gets
// the lists with their end-of-list messages, and a shutdown with the right password gets the
// agent-stopping message, after which the agent ends. A program added to the allowed items joins the
// list the agent sends when it is asked for next. The script can also have it send messages, at once
// or by rule: whenever a command of a given type (and action) arrives, or whenever a notification the
// agent sent ends, answered by the tray or left until its time-out.
//
// Reports are JSON objects handed to `emit`; control requests are JSON objects too (AgentControl.md
// beside this file lists both).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kernel/Container.h"
#include "agent/DeliveryReader.h"
#include "agent/PasswordCheck.h"
#include "os/PlainMutex.h"

namespace agent {

struct AgentSettings {
    std::string sharedPrefix;  // the secret the authenticators are made of
    std::string passPhrase;    // the string cipher's pass phrase

    // The secrets the agent shares with the programs of the machine it runs in.
    static AgentSettings ofMachine();
};

class AgentStandIn {
public:
    using Emit = std::function<void(const nlohmann::json&)>;
    using Clock = std::chrono::steady_clock;

    // The lists the request-info command asks for, by its list kind.
    enum ListKind : std::uint8_t { QUARANTINE = 0, TRUSTEES = 1, PROCESSES = 2, EVERY_LIST = 3, CHARACTERISTICS = 4 };

    AgentStandIn(const AgentSettings& settings, Emit emit);

    // One writer's delivery, received at `now` (seconds since 1970). False when the agent is to end.
    bool takeDelivery(const Delivery& delivery, std::uint32_t now);
    // One control request. False when the agent is to end.
    bool control(const nlohmann::json& request);
    // One line of a script: a request as a JSON object, reported as an error when it is none; an
    // empty line is skipped. False when the agent is to end.
    bool controlLine(const std::string& line);
    // Ends the notifications whose time-out has passed without the tray's answer, as the person's
    // toast closes by itself then: their rules fire. The device loop calls it between deliveries.
    void endTimedOutNotifications();

private:
    // Messages sent whenever a command of `command` (class name or type number) arrives whose first
    // field (the action of the process commands) is `action`, or any when there is none; or, for a
    // rule with a `notification` key instead, whenever a notification of that key ends.
    struct Rule {
        nlohmann::json command;
        std::optional<std::uint64_t> action;
        std::string notification;
        std::vector<std::vector<std::uint8_t>> messages;
    };

    bool carryOut(const nlohmann::json& request) REQUIRES(lock_);
    // Leaves the update installer stand-in at the machine's `path`, as a finished download does.
    bool placeUpdate(const std::string& path, std::string& problem);
    bool addRule(const nlohmann::json& request) REQUIRES(lock_);
    void applyRules(const nlohmann::json& command) REQUIRES(lock_);
    void answer(const nlohmann::json& command, std::uint32_t now) REQUIRES(lock_);
    // The allowed item a process-trustee command's addition makes, kept for the list's next sending.
    void keepAddedTrustee(const nlohmann::json& fields, std::uint32_t now) REQUIRES(lock_);
    // A notification delivered to the tray is open until it is answered or its time-out passes.
    void openNotification(const std::vector<std::uint8_t>& message) REQUIRES(lock_);
    void endNotification(const std::string& key, const char* how) REQUIRES(lock_);
    bool shutdown(bool passwordAccepted) REQUIRES(lock_);
    void registerClient(const nlohmann::json& status) REQUIRES(lock_);
    void sendLists(std::uint8_t kind) REQUIRES(lock_);
    void sendList(ListKind kind) REQUIRES(lock_);
    void send(vq::Container& message) REQUIRES(lock_);
    void sendBytes(const std::vector<std::uint8_t>& message, const std::wstring& channel) REQUIRES(lock_);
    bool passwordMatches(const std::string& encoded) const REQUIRES(lock_);

    const AgentSettings settings_;
    const PasswordCheck passwords_;
    const Emit emit_;

    os::PlainMutex lock_;
    std::wstring clientChannel_ GUARDED_BY(lock_);
    std::string clientUser_ GUARDED_BY(lock_);  // the registered tray's user, as its status command names it
    std::set<std::uint16_t> issuedIds_ GUARDED_BY(lock_);
    std::uint16_t nextClientId_ GUARDED_BY(lock_) = 1;
    std::optional<std::uint16_t> grantedAccess_ GUARDED_BY(lock_);  // instead of the access the client asks for
    std::optional<std::string> shutdownPassword_ GUARDED_BY(lock_);
    std::map<ListKind, std::vector<std::vector<std::uint8_t>>> listItems_ GUARDED_BY(lock_);
    std::vector<Rule> rules_ GUARDED_BY(lock_);
    // The open notifications by key: when each times out, or never (a notification without a duration).
    std::map<std::string, std::optional<Clock::time_point>> openNotifications_ GUARDED_BY(lock_);
};

}  // namespace agent
