#pragma once
// The requests about the daemon itself, each with its fields and its reply's (MessageCoding.h).
#include <cstdint>

#include "protocol/MessageCoding.h"

namespace os::protocol {

// The first request on every connection. Its fields never change from one build to the next: a
// client learns from them that the daemon speaks another protocol.
struct HelloRequest {
    static constexpr RequestKind KIND = RequestKind::Hello;
    std::uint32_t clientVersion = PROTOCOL_VERSION;
    template <class Field> void fields(Field&& field) { field(clientVersion); }

    struct Reply {
        std::uint32_t daemonVersion = 0;
        std::uint32_t daemonPid = 0;
        template <class Field> void fields(Field&& field) { field(daemonVersion); field(daemonPid); }
    };
};

// The daemon ends after its reply. Only the system account and the account the daemon runs as may
// stop it (5 for others).
struct ShutdownRequest {
    static constexpr RequestKind KIND = RequestKind::Shutdown;
    template <class Field> void fields(Field&&) {}
    using Reply = NoFields;
};

// Appends the request of ExitWindowsEx, with the client's account and process as the socket tells
// them, to the machine's record of shutdown requests (os/Shutdown.h). The client has checked its
// privilege.
struct RecordMachineShutdownRequest {
    static constexpr RequestKind KIND = RequestKind::RecordMachineShutdown;
    std::uint32_t flags = 0;
    std::uint32_t reason = 0;
    template <class Field> void fields(Field&& field) { field(flags); field(reason); }
    using Reply = NoFields;
};

}  // namespace os::protocol
