#pragma once
// The request protocol between the layer's clients and the machine's daemon, oslayerd.
//
// A client process holds one Unix stream connection to <machine>/oslayerd.sock; the daemon learns
// the client's account from the socket (SO_PEERCRED), so no request says who sends it. Each message
// is a frame: a 32-bit little-endian byte count, then the body. A request body is the 16-bit kind
// and the kind's fields; a reply body is the 32-bit Win32 status and the reply's fields. Each kind's
// fields and its reply's are described once, in a struct of DaemonRequests.h, RegistryRequests.h or
// ServiceRequests.h, which the client and the daemon both write and read by (MessageCoding.h).
// Replies come in the order of the requests.
//
// The high byte of a kind names its facility; the daemon hands each facility's range to that
// facility's handler. A new facility (0x02 the service control manager) adds its range and a
// handler; the range 0x03 is the session desktop's, whose requests travel on its own socket
// (DesktopRequests.h). State a facility of the daemon keeps per connection (such as handles,
// counted per client) lives in the daemon's Session and is released when the client disconnects.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/UniqueFd.h"

namespace os::protocol {

// Checked by the Hello request: a client refuses a daemon built with other messages.
constexpr std::uint32_t PROTOCOL_VERSION = 2;
// Larger than any request (the registry's largest value is 1 MiB), small enough to refuse garbage.
constexpr std::uint32_t MAX_FRAME_SIZE = 4 * 1024 * 1024;
// The connections one account may hold at once; the daemon refuses more. A process holds one, and a
// service's process one more for its dispatcher, so a user's programs stay far below it. The
// accounts that may end the daemon anyway (the system account, which runs the services, and the
// daemon's own) have no cap: it would protect nothing and could only starve the services.
constexpr std::size_t MAX_CONNECTIONS_PER_ACCOUNT = 128;
constexpr const char* DAEMON_SOCKET_FILE = "oslayerd.sock";
// Held (fcntl write lock) by the running daemon for its whole life; its holder is the daemon's pid.
constexpr const char* DAEMON_LOCK_FILE = "oslayerd.lock";

// The desktop's kinds travel on a session desktop's socket, not the daemon's (DesktopRequests.h).
enum class Facility : std::uint8_t { Daemon = 0x00, Registry = 0x01, Services = 0x02, Desktop = 0x03 };

enum class RequestKind : std::uint16_t {
    Hello = 0x0001,
    Shutdown = 0x0002,
    RecordMachineShutdown = 0x0003,

    RegOpenKey = 0x0101,
    RegCreateKey = 0x0102,
    RegDeleteKey = 0x0103,
    RegQueryValue = 0x0104,
    RegSetValue = 0x0105,
    RegDeleteValue = 0x0106,
    RegEnumKey = 0x0107,
    RegEnumValue = 0x0108,
    RegQueryInfoKey = 0x0109,

    ScOpenManager = 0x0201,
    ScCreateService = 0x0202,
    ScOpenService = 0x0203,
    ScCloseHandle = 0x0204,
    ScSetDescription = 0x0205,
    ScStartService = 0x0206,
    ScControlService = 0x0207,
    ScQueryStatus = 0x0208,
    ScDeleteService = 0x0209,
    // Sent by a service's own process.
    ScConnectDispatcher = 0x0281,
    ScNextControl = 0x0282,
    ScSetStatus = 0x0283,

    DesktopHello = 0x0301,
    DesktopWindowShown = 0x0310,
    DesktopWindowGone = 0x0311,
    DesktopFindWindow = 0x0320,
    DesktopRegisterSession = 0x0330,
    DesktopUnregisterSession = 0x0331,
    DesktopState = 0x0340,
    DesktopAct = 0x0341,
    // The shell's parts of the screen (ShellRequests.h).
    DesktopNotifyIcon = 0x0350,
    DesktopMessageBoxOpen = 0x0351,
    DesktopPopupMenuOpen = 0x0352,
    DesktopShellClose = 0x0353,
    DesktopFileChooserOpen = 0x0354,
    // What a program outside the system asks the person to open (a help file, a web address).
    DesktopShowLink = 0x0360,
    // The pages of the processes' HTML dialogs (DesktopRequests.h).
    DesktopDialogMessage = 0x0361,
};

constexpr Facility facilityOf(RequestKind kind) { return static_cast<Facility>(static_cast<std::uint16_t>(kind) >> 8); }

// A message that does not follow the protocol; the connection that carried it is closed.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Frames on a connected stream socket. writeFrame returns false when the peer has gone (it never
// raises SIGPIPE). readFrame waits as long as it takes for a frame to begin and returns nothing when
// the peer closed the connection between frames; it throws ProtocolError for a frame that is cut
// short, too large, or (with `frameTimeLimit`) not whole within that time of its first byte.
bool writeFrame(int socket, const std::string& body);
std::optional<std::string> readFrame(int socket,
                                     std::optional<std::chrono::milliseconds> frameTimeLimit = std::nullopt);

// Unix stream sockets by path. A path longer than a socket address holds is reached through the
// process's handle of its folder, so a machine folder may lie anywhere. Both return a descriptor
// (close-on-exec), or none with errno set.
detail::UniqueFd connectUnixSocket(const std::string& path);
detail::UniqueFd listenUnixSocket(const std::string& path, int backlog);

// Unix datagram sockets by path, with the same reach: a socket bound at `path` (close-on-exec, its
// receiver told each sender's credentials, SO_PASSCRED), and one datagram sent to `path` without
// waiting. bindUnixDatagram returns none with errno set; sendUnixDatagram returns false with errno
// set.
detail::UniqueFd bindUnixDatagram(const std::string& path);
bool sendUnixDatagram(int socket, const std::string& path, const std::string& bytes);

std::string daemonSocketPath(const std::string& machineFolder);
std::string daemonLockPath(const std::string& machineFolder);

}  // namespace os::protocol
