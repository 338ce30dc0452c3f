/*
 * Connects DesktopShell to the session. The constructor registers a router handler for each shell
 * request, hands the shell's snapshot parts and actions to SessionState, and adds a listener that
 * drops a process's shell items when its connection ends. Each change that succeeds goes through
 * shellChanged, which sends the session's state again and lets the balloon clock look at the icons
 * afresh. The shell knows processes by a ClientId taken from their connection's address. clients_
 * maps that id back to a weak connection, so shell events reach a process only while it is still
 * connected.
 */
#include "ShellService.h"

#include "DesktopLog.h"
#include "ShellJson.h"
#include "protocol/ShellRequests.h"

namespace os::desktop {

ShellService::ShellService(boost::asio::io_context& io, SessionState& state, RequestRouter& router,
                           std::int32_t screenWidth, std::int32_t screenHeight, std::string machineFolder)
    : state_(state),
      shell_(*this, screenWidth, screenHeight, std::move(machineFolder)),
      balloons_(io, [this] { return shell_.icons(); },
                [this](const std::string& iconId) {
                    // Only state_.changed here, not shellChanged: BalloonClock::expire calls
                    // follow itself right after this callback, so following here as well would do
                    // it twice.
                    shell_.act({{"action", "balloon.timeout"}, {"icon", iconId}});
                    state_.changed();
                },
                // Each balloon goes into the desktop's record in its log, beside the windows: one
                // that comes and goes between two looks at the state is still in it.
                [](const std::string& iconId, const nlohmann::json& balloon) {
                    logLine("balloon shown " + jsonText({{"icon", iconId},
                                                         {"title", balloon.value("title", "")},
                                                         {"text", balloon.value("text", "")},
                                                         {"kind", balloon.value("kind", "")}}));
                }) {
    // Requests that open or change something answer the shell's status, and changedWhenDone sends
    // the state only when that status is 0, so a refused request leaves what the viewers see as it
    // was.
    router.add<protocol::NotifyIconRequest>(
        [this](ClientConnection& client, protocol::NotifyIconRequest& request, protocol::NoFields&) {
            return changedWhenDone(shell_.notifyIcon(idOf(client), client.pid(), request));
        });
    router.add<protocol::MessageBoxOpenRequest>(
        [this](ClientConnection& client, protocol::MessageBoxOpenRequest& request, protocol::NoFields&) {
            return changedWhenDone(shell_.openBox(idOf(client), request));
        });
    router.add<protocol::PopupMenuOpenRequest>(
        [this](ClientConnection& client, protocol::PopupMenuOpenRequest& request, protocol::NoFields&) {
            return changedWhenDone(shell_.openMenu(idOf(client), client.pid(), request));
        });
    router.add<protocol::FileChooserOpenRequest>(
        [this](ClientConnection& client, protocol::FileChooserOpenRequest& request, protocol::NoFields&) {
            return changedWhenDone(shell_.openChooser(idOf(client), request));
        });
    // A close has no status to check, so the state is sent again every time, whether or not
    // anything of that process was open.
    router.add<protocol::ShellCloseRequest>([this](ClientConnection& client, protocol::ShellCloseRequest& request) {
        shell_.close(idOf(client), request);
        shellChanged();
    });
    // The listener is called with the connection itself, and forgetClient derives the same
    // address-based id from it that idOf gave its requests.
    state_.addClientGoneListener([this](const ClientConnection& client) { forgetClient(client); });
    state_.addSnapshotPart("icons", [this] { return shell_.icons(); });
    state_.addSnapshotPart("boxes", [this] { return shell_.boxes(); });
    state_.addSnapshotPart("menus", [this] { return shell_.menus(); });
    state_.addSnapshotPart("choosers", [this] { return shell_.choosers(); });
    // A test of the session holds the balloons' clock and moves it on itself; a browser cannot
    // (its actions are the person's), and neither action is part of what a person sees.
    state_.addAction("clock.hold", [this](const nlohmann::json&) {
        balloons_.hold();
        return nlohmann::json{{"ok", true}};
    });
    state_.addAction("clock.advance", [this](const nlohmann::json& action) { return advanceClock(action); });
    // Each action the shell names is served by the shell; a result without "error" means something
    // changed, so the state is sent and the balloons are followed, while a refused action changes
    // nothing.
    for (const std::string& name : DesktopShell::actionNames()) {
        state_.addAction(name, [this](const nlohmann::json& action) {
            nlohmann::json result = shell_.act(action);
            if (!result.contains("error")) shellChanged();
            return result;
        });
    }
}

// The id is the connection's address, so it is the same for every request of one connection.
// emplace leaves an existing entry alone, so later requests keep the first weak pointer.
ClientId ShellService::idOf(ClientConnection& client) {
    const auto id = static_cast<ClientId>(reinterpret_cast<std::uintptr_t>(&client));
    clients_.emplace(id, client.weak_from_this());
    return id;
}

// 0 is ERROR_SUCCESS; any other status is passed back unchanged and leaves the state unsent.
DWORD ShellService::changedWhenDone(DWORD status) {
    if (status == 0) shellChanged();
    return status;
}

// follow compares the icons' balloons with the ones it times, so a balloon that is new or changed
// starts its timeout here and one that went away is no longer timed.
void ShellService::shellChanged() {
    state_.changed();
    balloons_.follow();
}

// For example {"ms":5000} moves the held clock on five seconds and times out every balloon due by
// then; a negative value or more than 86400000 is refused, and so is any step before "clock.hold".
nlohmann::json ShellService::advanceClock(const nlohmann::json& action) {
    std::int64_t milliseconds = 0;
    if (auto missing = ActionField::number(action, "ms", milliseconds)) return {{"error", *missing}};
    if (milliseconds < 0 || milliseconds > MAX_CLOCK_STEP.count()) return {{"error", "\"ms\" is out of range"}};
    if (!balloons_.advance(std::chrono::milliseconds(milliseconds))) return {{"error", "the clock is not held"}};
    return {{"ok", true}};
}

// A connection that never made a shell request has no entry, so nothing is forgotten and the state
// is not sent again for it.
void ShellService::forgetClient(const ClientConnection& client) {
    const auto id = static_cast<ClientId>(reinterpret_cast<std::uintptr_t>(&client));
    if (clients_.erase(id) == 0) return;
    shell_.forgetClient(id);
    shellChanged();
}

// The shell calls this as its ShellPeers. An unknown id, or a connection that has already ended,
// drops the event without a word.
void ShellService::tell(ClientId client, const protocol::ShellEvent& event) {
    const auto found = clients_.find(client);
    if (found == clients_.end()) return;
    if (const std::shared_ptr<ClientConnection> connection = found->second.lock()) connection->sendShell(event);
}

}  // namespace os::desktop
