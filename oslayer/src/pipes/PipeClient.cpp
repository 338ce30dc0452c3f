#include "pipes/PipeClient.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/HostErrors.h"
#include "base/SocketPaths.h"
#include "os/Errors.h"
#include "os/Pipes.h"
#include "pipes/PipeAdmission.h"
#include "pipes/PipeFolder.h"
#include "pipes/PipeFolderWatch.h"
#include "pipes/PipeNameLock.h"

namespace os::detail {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a waiting client sleeps without a change in the pipes folder before it looks at the
// pipe again: the folder shows nearly every change of a server, this bounds the rest.
constexpr std::chrono::milliseconds UNSEEN_CHANGE_BOUND{50};
// What a server's default time-out of 0 stands for.
constexpr DWORD DEFAULT_WAIT_MILLISECONDS = 50;

// What a connection the server dropped means: the name's server went, or it took another client.
DWORD goneOrBusy(const PipeFolder& folder, const PipeName& name) {
    PipeFacts facts;
    return findServer(folder, name, facts) == PipeServerState::None ? ERROR_FILE_NOT_FOUND : ERROR_PIPE_BUSY;
}

bool isListening(const PipeFolder& folder, const PipeName& name) {
    struct stat status {};
    return ::fstatat(folder.fd(), name.socketFile().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISSOCK(status.st_mode);
}

}  // namespace

DWORD connectToPipe(const PipeName& name, bool read, bool write, bool overlapped, std::shared_ptr<PipeHandle>& out) {
    std::shared_ptr<const PipeFolder> folder;
    if (DWORD failed = PipeFolder::open(false, folder)) return failed;
    PipeFacts facts;
    switch (findServer(*folder, name, facts)) {
    case PipeServerState::None: return ERROR_FILE_NOT_FOUND;
    case PipeServerState::Starting: return ERROR_PIPE_BUSY;
    case PipeServerState::Live: break;
    }
    // The client reads what the server writes, and the other way round.
    if ((read && !facts.serverWrites) || (write && !facts.serverReads)) return ERROR_ACCESS_DENIED;

    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return win32ErrorFromErrno(errno);
    sockaddr_un address = folder->address(name.socketFile());
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        switch (errno) {
        case EAGAIN:  // another client waits to be taken
            return ERROR_PIPE_BUSY;
        case ENOENT:        // the server has a client or does not listen
        case ECONNREFUSED:  // ... or is just taking one, or has died
            return goneOrBusy(*folder, name);
        default: return win32ErrorFromErrno(errno);
        }
    }
    if (facts.admitsByAccount) {
        DWORD admission = askAdmission(socket.get(), read, write);
        if (admission == ERROR_BROKEN_PIPE) return goneOrBusy(*folder, name);
        if (admission != ERROR_SUCCESS) return admission;
    }
    auto connection = PipeConnection::adopt(std::move(socket));
    if (!connection) return ERROR_NOT_ENOUGH_MEMORY;
    PipeEndMode mode;
    mode.canRead = read;
    mode.canWrite = write;
    mode.messageType = facts.messageType;
    mode.messageRead = false;  // a client starts in byte read mode, as on Windows
    mode.overlapped = overlapped;
    out = PipeHandle::client(std::move(connection), mode);
    return ERROR_SUCCESS;
}

DWORD waitForInstance(const PipeName& name, DWORD timeout, Clock::time_point start) {
    std::shared_ptr<const PipeFolder> folder;
    if (PipeFolder::open(false, folder) != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
    // Made when the first look finds the instance taken, and followed by another look: a socket file
    // that appears after that look ends the sleep.
    std::optional<PipeFolderWatch> watch;
    for (;;) {
        PipeFacts facts;
        PipeServerState state = findServer(*folder, name, facts);
        if (state == PipeServerState::None) return ERROR_FILE_NOT_FOUND;
        if (state == PipeServerState::Live && isListening(*folder, name)) return ERROR_SUCCESS;
        auto sleep = UNSEEN_CHANGE_BOUND;
        if (timeout != NMPWAIT_WAIT_FOREVER) {
            // A server that is just starting has not told its default yet; it tells it at once.
            DWORD limit = timeout;
            if (limit == NMPWAIT_USE_DEFAULT_WAIT)
                limit = facts.defaultTimeout != 0 ? facts.defaultTimeout : DEFAULT_WAIT_MILLISECONDS;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(start + std::chrono::milliseconds(limit) - Clock::now());
            if (left.count() <= 0) return ERROR_SEM_TIMEOUT;
            sleep = std::min(sleep, left);
        }
        if (watch)
            watch->sleep(static_cast<int>(sleep.count()));
        else
            watch.emplace(*folder);
    }
}

HANDLE openPipeClient(LPCWSTR path, DWORD desiredAccess, DWORD creationDisposition, DWORD flagsAndAttributes) {
    PipeName name;
    DWORD result = parsePipePath(path, name);
    if (result == ERROR_SUCCESS && creationDisposition != OPEN_EXISTING) result = ERROR_INVALID_PARAMETER;
    if (result == ERROR_SUCCESS && (desiredAccess & ~(GENERIC_READ | GENERIC_WRITE)) != 0) result = ERROR_NOT_SUPPORTED;
    std::shared_ptr<PipeHandle> handle;
    if (result == ERROR_SUCCESS)
        result = connectToPipe(name, (desiredAccess & GENERIC_READ) != 0, (desiredAccess & GENERIC_WRITE) != 0,
                               (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0, handle);
    SetLastError(result);
    return result == ERROR_SUCCESS ? insertHandle(handle) : INVALID_HANDLE_VALUE;
}

}  // namespace os::detail
