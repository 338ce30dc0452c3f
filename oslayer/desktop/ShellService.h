#pragma once
// The shell's parts of the screen (DesktopShell: the notification area, message boxes, popup
// menus) served to the session: the processes' requests for them, their pieces of the session's
// state and the person's actions on them, and what goes back to each process on its connection.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "BalloonClock.h"
#include "ClientConnection.h"
#include "DesktopShell.h"
#include "RequestRouter.h"
#include "SessionState.h"

namespace os::desktop {

class ShellService : public ShellPeers {
public:
    ShellService(boost::asio::io_context& io, SessionState& state, RequestRouter& router, std::int32_t screenWidth,
                 std::int32_t screenHeight, std::string machineFolder);

    // The image "icon/<number>" of the state, an ICO file; null when there is none.
    const std::string* iconImage(std::uint32_t number) const { return shell_.iconImage(number); }

    void tell(ClientId client, const protocol::ShellEvent& event) override;

private:
    ClientId idOf(ClientConnection& client);
    // The process's connection ended: its icons, boxes and menus go.
    void forgetClient(const ClientConnection& client);
    // The state changed when the request was done.
    DWORD changedWhenDone(DWORD status);
    // The shell's part of the state changed: the session's state is sent again, balloons are timed.
    void shellChanged();
    // "clock.advance": the held balloons' clock moves on by "ms".
    nlohmann::json advanceClock(const nlohmann::json& action);

    // One step of the held clock: a day is more than any balloon shows.
    static constexpr std::chrono::milliseconds MAX_CLOCK_STEP{24 * 3600 * 1000};

    SessionState& state_;
    DesktopShell shell_;
    BalloonClock balloons_;
    std::map<ClientId, std::weak_ptr<ClientConnection>> clients_;
};

}  // namespace os::desktop
