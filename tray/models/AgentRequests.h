#pragma once
// What the lists and queues ask of the application object: its registration state and the two
// commands they send to the agent. The application object implements it with its command senders;
// tests give a recording one.
#include <cstdint>
#include <string>

namespace tray {

// The registration state in which commands may be sent.
constexpr int REGISTERED_WITH_AGENT = 2;

// The kinds of list the agent sends again on request.
enum class RequestKind : std::uint32_t {
    Quarantine = 0,
    AllowedItems = 1,
    Processes = 2,
    AtRegistration = 3,
    Characteristics = 4,
};

class AgentRequests {
public:
    virtual ~AgentRequests() = default;
    // 0 agent not running or unknown, 1 running and the tray not registered, 2 registered.
    virtual int GetRegistrationState() const = 0;
    // True when the command was handed to the agent.
    virtual bool SendRequestInfoCmd(RequestKind kind) = 0;
    virtual bool SendProcessNotificationCmd(const std::wstring& key, std::uint32_t code) = 0;
};

}  // namespace tray
