// The Win32 calls of named pipes. The pipe's files and sockets are PipeName, PipeNameLock,
// PipeListeningSocket, PipeListener and PipeConnection; the handle's object is PipeHandle; the client
// side is PipeClient.
#include "os/Pipes.h"

#include <climits>
#include <memory>
#include <thread>

#include "base/HandleTable.h"
#include "base/Win32Result.h"
#include "os/Errors.h"
#include "pipes/AnonymousPipe.h"
#include "pipes/PipeClient.h"
#include "pipes/PipeFolder.h"
#include "pipes/PipeHandle.h"
#include "pipes/PipeName.h"

namespace os {

namespace {

using detail::PipeHandle;
using detail::reportResult;

// Only these open-mode bits are accepted; any other bit fails in checkCreateArguments.
// PIPE_ACCESS_DUPLEX holds both the inbound and the outbound bit, so a pipe of one direction also
// passes the test at its first line.
constexpr DWORD KNOWN_OPEN_MODE = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
constexpr DWORD KNOWN_PIPE_MODE = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT;

// How long a client that found the instance free but was beaten to it lets the other go first.
constexpr std::chrono::milliseconds BUSY_RETRY_PAUSE{2};

// Malformed arguments are rejected before unoffered ones. For example, maxInstances 0 gives
// ERROR_INVALID_PARAMETER, maxInstances 2 gives ERROR_NOT_SUPPORTED, and PIPE_NOWAIT passes the
// known-bits test but then gets ERROR_NOT_SUPPORTED.
DWORD checkCreateArguments(DWORD openMode, DWORD pipeMode, DWORD maxInstances) {
    if ((openMode & PIPE_ACCESS_DUPLEX) == 0 || (openMode & ~KNOWN_OPEN_MODE) != 0 ||
        (pipeMode & ~KNOWN_PIPE_MODE) != 0 || maxInstances == 0 || maxInstances > PIPE_UNLIMITED_INSTANCES)
        return ERROR_INVALID_PARAMETER;
    // A byte-type pipe cannot be read as messages.
    if ((pipeMode & PIPE_READMODE_MESSAGE) != 0 && (pipeMode & PIPE_TYPE_MESSAGE) == 0) return ERROR_INVALID_PARAMETER;
    // Non-blocking pipes and several instances of a name are not offered.
    if ((pipeMode & PIPE_NOWAIT) != 0 || maxInstances != 1) return ERROR_NOT_SUPPORTED;
    return ERROR_SUCCESS;
}

// Each step returns at its first failure, in this order: the arguments, the name, the security
// descriptor, the folder, the name's lock, the listening socket, and then the listener.
DWORD createServer(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD defaultTimeout,
                   const SECURITY_ATTRIBUTES* attributes, std::shared_ptr<PipeHandle>& out) {
    if (DWORD invalid = checkCreateArguments(openMode, pipeMode, maxInstances)) return invalid;
    PipeHandle::ServerParts parts;
    detail::PipeName pipeName;
    if (DWORD invalid = detail::parsePipePath(name, pipeName)) return invalid;
    if (DWORD invalid = detail::descriptorOfAttributes(attributes, parts.descriptor)) return invalid;
    std::shared_ptr<const detail::PipeFolder> folder;
    if (DWORD failed = detail::PipeFolder::open(true, folder)) return failed;

    // The facts go into the lock file, so clients learn them before they connect.
    detail::PipeFacts facts;
    facts.serverReads = (openMode & PIPE_ACCESS_INBOUND) != 0;
    facts.serverWrites = (openMode & PIPE_ACCESS_OUTBOUND) != 0;
    facts.messageType = (pipeMode & PIPE_TYPE_MESSAGE) != 0;
    facts.admitsByAccount = parts.descriptor.has_value();
    facts.defaultTimeout = defaultTimeout;
    // The name is claimed before any socket is made. Only the name's holder therefore binds the
    // next-socket file.
    DWORD claimed = detail::PipeNameLock::claim(*folder, pipeName, facts, parts.lock);
    // ERROR_PIPE_BUSY means a live server already holds the name. With
    // FILE_FLAG_FIRST_PIPE_INSTANCE it becomes ERROR_ACCESS_DENIED; without the flag it is
    // returned as it is.
    if (claimed == ERROR_PIPE_BUSY && (openMode & FILE_FLAG_FIRST_PIPE_INSTANCE) != 0) return ERROR_ACCESS_DENIED;
    if (claimed != ERROR_SUCCESS) return claimed;
    // The socket is made parked, so clients find no socket file at this point.
    if (DWORD failed = detail::PipeListeningSocket::make(folder, pipeName, parts.socket)) return failed;
    if (DWORD failed = detail::PipeListener::open(parts.socket, parts.descriptor, parts.listener)) return failed;

    detail::PipeEndMode mode;
    mode.canRead = facts.serverReads;
    mode.canWrite = facts.serverWrites;
    mode.messageType = facts.messageType;
    // The read mode comes from pipeMode, while the pipe type and directions come from the facts.
    mode.messageRead = (pipeMode & PIPE_READMODE_MESSAGE) != 0;
    mode.overlapped = (openMode & FILE_FLAG_OVERLAPPED) != 0;
    out = PipeHandle::server(std::move(parts), mode);
    return ERROR_SUCCESS;
}

// INFINITE (0xFFFFFFFF) is tested first; otherwise it would be clamped to INT_MAX. For example,
// 5000 stays 5000, and 0x80000000 becomes INT_MAX.
int waitLimit(DWORD milliseconds) {
    if (milliseconds == INFINITE) return detail::WAIT_WITHOUT_LIMIT;
    return milliseconds > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
}

DWORD transact(const detail::PipeName& name, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& bytesRead,
               DWORD timeout) {
    // The start is fixed once, so every round of waiting counts against the same timeout rather
    // than each round getting a new one.
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<PipeHandle> pipe;
    for (;;) {
        DWORD opened = detail::connectToPipe(name, true, true, false, pipe);
        if (opened != ERROR_PIPE_BUSY) {
            if (opened != ERROR_SUCCESS) return opened;
            break;
        }
        // A busy instance is waited for, and the short pause lets a client that won the race go
        // first before this one connects again.
        if (DWORD waited = detail::waitForInstance(name, timeout, start)) return waited;
        std::this_thread::sleep_for(BUSY_RETRY_PAUSE);
    }
    // The read mode is set to message before writing, so the reply comes back as one message.
    if (DWORD failed = pipe->setReadMode(true)) return failed;
    DWORD written = 0;
    if (DWORD failed = pipe->write(in, inSize, written, nullptr)) return failed;
    return pipe->read(out, outSize, bytesRead, nullptr);
}

}  // namespace

// On failure the code becomes the last error and INVALID_HANDLE_VALUE is returned; on success the
// object goes into the handle table.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD, DWORD,
                        DWORD defaultTimeout, SECURITY_ATTRIBUTES* attributes) {
    std::shared_ptr<PipeHandle> pipe;
    if (DWORD failed = createServer(name, openMode, pipeMode, maxInstances, defaultTimeout, attributes, pipe)) {
        SetLastError(failed);
        return INVALID_HANDLE_VALUE;
    }
    return detail::insertHandle(std::move(pipe));
}

BOOL ConnectNamedPipe(HANDLE pipe, OVERLAPPED* overlapped) {
    auto object = detail::findHandleAs<PipeHandle>(pipe);
    // A handle that is no named pipe returns FALSE here without going through reportResult.
    if (!object) return FALSE;
    return reportResult(object->connect(overlapped));
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
    auto object = detail::findHandleAs<PipeHandle>(pipe);
    if (!object) return FALSE;
    return reportResult(object->disconnect());
}

// A named pipe given a null buffer is asked for 0 bytes, so it copies nothing but still reports
// the counts. An anonymous pipe reports no bytes left in a message, so that value stays 0. The
// caller's outputs are written only on success.
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD size, DWORD* bytesRead, DWORD* totalBytesAvailable,
                   DWORD* bytesLeftThisMessage) {
    std::shared_ptr<detail::KernelObject> found = detail::findHandle(pipe);
    DWORD copied = 0, total = 0, left = 0;
    DWORD result;
    if (auto named = std::dynamic_pointer_cast<PipeHandle>(found))
        result = named->peek(buffer, buffer == nullptr ? 0 : size, copied, total, left);
    else if (auto anonymous = std::dynamic_pointer_cast<detail::AnonymousPipeEnd>(found))
        result = anonymous->peek(buffer, size, copied, total);
    else
        result = ERROR_INVALID_HANDLE;
    if (result == ERROR_SUCCESS) {
        if (bytesRead != nullptr) *bytesRead = copied;
        if (totalBytesAvailable != nullptr) *totalBytesAvailable = total;
        if (bytesLeftThisMessage != nullptr) *bytesLeftThisMessage = left;
    }
    return reportResult(result);
}

BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeout) {
    detail::PipeName parsed;
    if (DWORD invalid = detail::parsePipePath(name, parsed)) return reportResult(invalid);
    // The timeout is counted from this call.
    return reportResult(detail::waitForInstance(parsed, timeout, std::chrono::steady_clock::now()));
}

BOOL SetNamedPipeHandleState(HANDLE pipe, DWORD* mode, DWORD* maxCollectionCount, DWORD* collectDataTimeout) {
    auto object = detail::findHandleAs<PipeHandle>(pipe);
    if (!object) return FALSE;
    // The collection parameters concern pipes to other computers only.
    if (maxCollectionCount != nullptr || collectDataTimeout != nullptr) return reportResult(ERROR_INVALID_PARAMETER);
    // With all three pointers null, the call succeeds and changes nothing.
    if (mode == nullptr) return TRUE;
    if ((*mode & ~(PIPE_READMODE_MESSAGE | PIPE_NOWAIT)) != 0) return reportResult(ERROR_INVALID_PARAMETER);
    // PIPE_NOWAIT is refused here as it is in CreateNamedPipeW.
    if ((*mode & PIPE_NOWAIT) != 0) return reportResult(ERROR_NOT_SUPPORTED);
    return reportResult(object->setReadMode((*mode & PIPE_READMODE_MESSAGE) != 0));
}

BOOL CallNamedPipeW(LPCWSTR name, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesRead, DWORD timeout) {
    // bytesRead is zeroed first, so it reads 0 after a bad name or bad buffers.
    if (bytesRead != nullptr) *bytesRead = 0;
    detail::PipeName parsed;
    if (DWORD invalid = detail::parsePipePath(name, parsed)) return reportResult(invalid);
    // A null buffer with a nonzero size fails before any connection is tried.
    if ((in == nullptr && inSize > 0) || (out == nullptr && outSize > 0)) return reportResult(ERROR_NOACCESS);
    DWORD read = 0;
    DWORD result = transact(parsed, in, inSize, out, outSize, read, timeout);
    // The count is written even when the exchange fails, giving whatever the read reported.
    if (bytesRead != nullptr) *bytesRead = read;
    return reportResult(result);
}

BOOL GetNamedPipeClientProcessId(HANDLE pipe, ULONG* processId) {
    auto object = detail::findHandleAs<PipeHandle>(pipe);
    if (!object) return FALSE;
    if (processId == nullptr) return reportResult(ERROR_INVALID_PARAMETER);
    detail::PeerCredentials client;
    // Both client queries read the peer's credentials and convert one field of them.
    if (DWORD failed = object->clientCredentials(client)) return reportResult(failed);
    *processId = static_cast<ULONG>(client.pid);
    return TRUE;
}

BOOL GetNamedPipeClientUserId(HANDLE pipe, DWORD* userId) {
    auto object = detail::findHandleAs<PipeHandle>(pipe);
    if (!object) return FALSE;
    if (userId == nullptr) return reportResult(ERROR_INVALID_PARAMETER);
    detail::PeerCredentials client;
    if (DWORD failed = object->clientCredentials(client)) return reportResult(failed);
    *userId = static_cast<DWORD>(client.uid);
    return TRUE;
}

BOOL WaitNamedPipeBytes(HANDLE pipe, DWORD milliseconds, DWORD* totalBytesAvailable) {
    auto object = detail::findHandleAs<PipeHandle>(pipe);
    if (!object) return FALSE;
    DWORD total = 0;
    // The milliseconds go through waitLimit, so INFINITE waits without a limit. The total is
    // written only on success.
    DWORD result = object->waitForBytes(waitLimit(milliseconds), total);
    if (result == ERROR_SUCCESS && totalBytesAvailable != nullptr) *totalBytesAvailable = total;
    return reportResult(result);
}

BOOL FlushNamedPipe(HANDLE pipe, DWORD milliseconds) {
    auto object = detail::findHandleAs<PipeHandle>(pipe);
    if (!object) return FALSE;
    // The drain uses the same limit conversion as WaitNamedPipeBytes.
    return reportResult(object->drain(waitLimit(milliseconds)));
}

}  // namespace os
