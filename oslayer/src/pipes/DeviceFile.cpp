// Record devices (os/Devices.h) on the host. "\\.\NAME" is the Unix SOCK_SEQPACKET socket NAME.sock
// in the machine's devices folder, NAME folded to upper case and written in UTF-8; its server holds
// an open-file-description lock on NAME.lock beside it, so a second server is refused and a server
// that died leaves only files the next one replaces. Each writer is one connection and each record
// one packet, so the records of one writer arrive whole, in order and apart from other writers'.
#include "base/SocketPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "base/FdWait.h"
#include "base/HandleTable.h"
#include "base/HostErrors.h"
#include "base/Machine.h"
#include "foundation/UniqueFd.h"
#include "os/Devices.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "pipes/PipeConnection.h"
#include "pipes/PipeHandle.h"
#include "pipes/PipeName.h"

namespace os::detail {

namespace {

constexpr wchar_t DEVICE_PREFIX[] = L"\\\\.\\";
constexpr std::size_t DEVICE_PREFIX_LENGTH = sizeof DEVICE_PREFIX / sizeof DEVICE_PREFIX[0] - 1;
constexpr const char* DEVICES_FOLDER = "devices";
constexpr mode_t SHARED_STICKY_FOLDER = 01777;
constexpr mode_t SHARED_FILE = 0666;
// Writers that arrive together wait in the backlog until the server takes them.
constexpr int WAITING_WRITERS = SOMAXCONN;
// A writer whose server takes no writers for this long gives up opening.
constexpr int CONNECT_TIMEOUT_SECONDS = 5;

// A device's files are named as a pipe's, in the devices folder.
using DeviceName = PipeName;

DWORD parseDevicePath(LPCWSTR path, DeviceName& out) {
    if (!isDevicePath(path)) return ERROR_INVALID_NAME;
    return parseSocketName(path + DEVICE_PREFIX_LENGTH, out);
}

// Opens <machine>/devices (a server makes it when missing). 0, ERROR_FILE_NOT_FOUND when it is
// missing, ERROR_PATH_NOT_FOUND outside a machine, or the host's failure.
DWORD openDevicesFolder(bool create, UniqueFd& out) {
    std::string path;
    try {
        path = machineRoot() + "/" + DEVICES_FOLDER;
    } catch (const std::runtime_error&) {
        return ERROR_PATH_NOT_FOUND;
    }
    if (create && ::mkdir(path.c_str(), SHARED_STICKY_FOLDER) == 0)
        ::chmod(path.c_str(), SHARED_STICKY_FOLDER);  // the umask took bits away
    out.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return out ? ERROR_SUCCESS : win32ErrorFromErrno(errno);
}

sockaddr_un addressIn(const UniqueFd& folder, const std::string& file) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + file;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);  // fits: see parseSocketName
    return address;
}

// The served device: the name's lock, and the listening socket at the name's socket file.
class DeviceServer : public KernelObject {
public:
    DeviceServer(UniqueFd folder, DeviceName name, UniqueFd lock, UniqueFd socket)
        : folder_(std::move(folder)), name_(std::move(name)), lock_(std::move(lock)), socket_(std::move(socket)) {}
    ~DeviceServer() override { ::unlinkat(folder_.get(), name_.socketFile().c_str(), 0); }

    DWORD accept(DWORD milliseconds, std::shared_ptr<PipeConnection>& out) {
        const int limit = milliseconds == INFINITE ? WAIT_WITHOUT_LIMIT : static_cast<int>(milliseconds);
        for (;;) {
            if (waitForFd(socket_.get(), POLLIN, StopSignals{}, limit) != WaitOutcome::Ready) return ERROR_TIMEOUT;
            UniqueFd writer(::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!writer) {
                if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;  // taken or gone
                return win32ErrorFromErrno(errno);
            }
            out = PipeConnection::adopt(std::move(writer));
            return out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
        }
    }

private:
    UniqueFd folder_;
    DeviceName name_;
    UniqueFd lock_;
    UniqueFd socket_;
};

DWORD claimName(const UniqueFd& folder, const DeviceName& name, UniqueFd& out) {
    UniqueFd lock(::openat(folder.get(), name.lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                           SHARED_FILE));
    if (!lock) return win32ErrorFromErrno(errno);
    ::fchmod(lock.get(), SHARED_FILE);  // another account may serve the device later
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(lock.get(), F_OFD_SETLK, &whole) != 0)
        return (errno == EAGAIN || errno == EACCES) ? ERROR_ALREADY_EXISTS : win32ErrorFromErrno(errno);
    out = std::move(lock);
    return ERROR_SUCCESS;
}

// Binds under the next-socket name and renames into place, replacing a file a dead server left.
DWORD listenAt(const UniqueFd& folder, const DeviceName& name, UniqueFd& out) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return win32ErrorFromErrno(errno);
    const std::string next = name.nextSocketFile();
    ::unlinkat(folder.get(), next.c_str(), 0);
    sockaddr_un address = addressIn(folder, next);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return win32ErrorFromErrno(errno);
    if (::listen(socket.get(), WAITING_WRITERS) != 0 || ::fchmodat(folder.get(), next.c_str(), SHARED_FILE, 0) != 0 ||
        ::renameat(folder.get(), next.c_str(), folder.get(), name.socketFile().c_str()) != 0) {
        DWORD failure = win32ErrorFromErrno(errno);
        ::unlinkat(folder.get(), next.c_str(), 0);
        return failure;
    }
    out = std::move(socket);
    return ERROR_SUCCESS;
}

DWORD serveDevice(LPCWSTR path, std::shared_ptr<DeviceServer>& out) {
    DeviceName name;
    if (DWORD failed = parseDevicePath(path, name)) return failed;
    UniqueFd folder, lock, socket;
    if (DWORD failed = openDevicesFolder(true, folder)) return failed;
    if (DWORD failed = claimName(folder, name, lock)) return failed;
    if (DWORD failed = listenAt(folder, name, socket)) return failed;
    out = std::make_shared<DeviceServer>(std::move(folder), std::move(name), std::move(lock), std::move(socket));
    return ERROR_SUCCESS;
}

DWORD connectWriter(const DeviceName& name, std::shared_ptr<PipeConnection>& out) {
    UniqueFd folder;
    if (DWORD failed = openDevicesFolder(false, folder)) return failed;
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket) return win32ErrorFromErrno(errno);
    // While the backlog is full the connect waits, at most this long, for the server to take writers.
    timeval limit{CONNECT_TIMEOUT_SECONDS, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address = addressIn(folder, name.socketFile());
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No socket file, or one a dead server left: nobody serves the device.
        return (errno == ENOENT || errno == ECONNREFUSED) ? ERROR_FILE_NOT_FOUND : win32ErrorFromErrno(errno);
    }
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) return win32ErrorFromErrno(errno);
    out = PipeConnection::adopt(std::move(socket));
    return out ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace

bool isDevicePath(LPCWSTR path) {
    if (path == nullptr || std::wcsncmp(path, DEVICE_PREFIX, DEVICE_PREFIX_LENGTH) != 0) return false;
    return !isPipePath(path);
}

HANDLE openDeviceWriter(LPCWSTR path, DWORD desiredAccess, DWORD creationDisposition) {
    DeviceName name;
    DWORD result = parseDevicePath(path, name);
    if (result == ERROR_SUCCESS && creationDisposition != OPEN_EXISTING) result = ERROR_INVALID_PARAMETER;
    if (result == ERROR_SUCCESS && desiredAccess != GENERIC_WRITE) result = ERROR_ACCESS_DENIED;
    std::shared_ptr<PipeConnection> connection;
    if (result == ERROR_SUCCESS) result = connectWriter(name, connection);
    SetLastError(result);
    if (result != ERROR_SUCCESS) return INVALID_HANDLE_VALUE;
    PipeEndMode mode;
    mode.canWrite = true;
    mode.messageType = true;
    return insertHandle(PipeHandle::client(std::move(connection), mode));
}

}  // namespace os::detail

namespace os {

HANDLE CreateDeviceServerW(LPCWSTR path) {
    std::shared_ptr<detail::DeviceServer> server;
    DWORD result = detail::serveDevice(path, server);
    SetLastError(result);
    return result == ERROR_SUCCESS ? detail::insertHandle(std::move(server)) : INVALID_HANDLE_VALUE;
}

HANDLE AcceptDeviceWriter(HANDLE server, DWORD milliseconds) {
    auto device = detail::findHandleAs<detail::DeviceServer>(server);
    if (!device) return nullptr;
    std::shared_ptr<detail::PipeConnection> connection;
    if (DWORD failed = device->accept(milliseconds, connection)) {
        SetLastError(failed);
        return nullptr;
    }
    detail::PipeEndMode mode;
    mode.canRead = true;
    mode.messageType = true;
    mode.messageRead = true;
    return detail::insertHandle(detail::PipeHandle::client(std::move(connection), mode));
}

}  // namespace os
