#pragma once
// The message boxes open on the session's screen, each waiting for the person's answer, which goes
// back to the process whose thread waits in MessageBoxW.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OpenRequests.h"
#include "ShellPeers.h"
#include "os/Types.h"
#include "protocol/ShellRequests.h"

namespace os::desktop {

// The longest caption and text taken, in characters.
constexpr std::size_t MAX_BOX_TEXT = 32 * 1024;
// One process keeps at most this many boxes open (one per thread that shows one).
constexpr std::size_t MAX_BOXES_PER_CLIENT = 64;

class MessageBoxes {
public:
    // Opens the box; its Win32 error otherwise: 87 for a style the desktop does not show, texts
    // too long or a token in use, 8 for too many boxes.
    DWORD open(ClientId client, const protocol::MessageBoxOpenRequest& request);
    // The process took the box away (its thread ended the wait).
    void close(ClientId client, std::uint64_t token);
    void forgetClient(ClientId client);

    nlohmann::json snapshot() const;
    // {"action":"box.answer","box":7,"button":"yes"}: the box goes and its process learns the
    // button; an error text when there is no such box or button.
    std::optional<std::string> answer(const nlohmann::json& action, ShellPeers& peers);

private:
    struct Box {
        std::uint64_t id = 0;
        ClientId client = 0;
        protocol::MessageBoxOpenRequest request;
        protocol::MessageBoxStyle style;
    };
    OpenRequests<Box> boxes_;
};

}  // namespace os::desktop
