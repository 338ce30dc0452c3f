#pragma once
// The object behind a pipe handle: the server end that CreateNamedPipeW makes, or the client end
// that CreateFileW opens.
//
// A server end is listening (it has a PipeListener), connected (it has a PipeConnection) or
// disconnected (neither: clients find it busy until ConnectNamedPipe listens again). A client end
// is connected for its whole life; when the server goes, its operations report the broken pipe.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "base/AccessDescriptor.h"
#include "base/BackgroundIo.h"
#include "base/IoObject.h"
#include "os/PlainMutex.h"
#include "pipes/PipeConnection.h"
#include "pipes/PipeListener.h"
#include "pipes/PipeListeningSocket.h"
#include "pipes/PipeNameLock.h"

namespace os::detail {

struct PipeEndMode {
    bool canRead = false;
    bool canWrite = false;
    bool messageType = false;  // the pipe keeps message boundaries
    bool messageRead = false;  // this end reads message by message
    bool overlapped = false;   // opened with FILE_FLAG_OVERLAPPED
};

class PipeHandle : public IoObject {
public:
    struct ServerParts {
        std::unique_ptr<PipeNameLock> lock;
        std::shared_ptr<PipeListeningSocket> socket;  // kept for the end's life
        std::optional<AccessDescriptor> descriptor;  // who may open the pipe; none: every account
        std::shared_ptr<PipeListener> listener;
    };
    static std::shared_ptr<PipeHandle> server(ServerParts parts, const PipeEndMode& mode);
    static std::shared_ptr<PipeHandle> client(std::shared_ptr<PipeConnection> connection, const PipeEndMode& mode);
    ~PipeHandle() override;

    DWORD read(void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done, OVERLAPPED* overlapped) override;
    DWORD flush() override;
    DWORD cancelIo() override;

    // Server end only (others give ERROR_INVALID_FUNCTION).
    DWORD connect(OVERLAPPED* overlapped);
    DWORD disconnect();
    DWORD clientCredentials(PeerCredentials& out) const;

    DWORD peek(void* buffer, DWORD size, DWORD& copied, DWORD& total, DWORD& leftOfMessage);
    DWORD waitForBytes(int milliseconds, DWORD& total);
    DWORD drain(int milliseconds);
    DWORD setReadMode(bool message);

private:
    // One step of an operation; with `mayWait` false it returns ERROR_IO_PENDING instead of waiting.
    using Step = std::function<DWORD(bool mayWait, int cancelFd, DWORD& done)>;

    PipeHandle(bool server, const PipeEndMode& mode, std::shared_ptr<PipeListener> listener,
               std::shared_ptr<PipeConnection> connection)
        : server_(server),
          mode_(mode),
          messageRead_(mode.messageRead),
          listener_(std::move(listener)),
          connection_(std::move(connection)) {}

    // Runs a step as a plain call, or as an overlapped operation that finishes now or in the
    // background.
    DWORD perform(OVERLAPPED* overlapped, DWORD& done, const Step& step);
    std::shared_ptr<PipeConnection> currentConnection() const;
    // Takes a client from the listener and makes it the connection, unless the end was disconnected
    // or closed meanwhile.
    DWORD takeClient(const std::shared_ptr<PipeListener>& listener, bool mayWait, int cancelFd);

    const bool server_;
    const PipeEndMode mode_;
    std::atomic<bool> messageRead_;

    // The socket goes before the lock, so that no server after this one finds its file.
    std::unique_ptr<PipeNameLock> lock_;
    std::shared_ptr<PipeListeningSocket> socket_;
    std::optional<AccessDescriptor> descriptor_;

    mutable PlainMutex mutex_;
    std::shared_ptr<PipeListener> listener_ GUARDED_BY(mutex_);
    std::shared_ptr<PipeConnection> connection_ GUARDED_BY(mutex_);
    bool connecting_ GUARDED_BY(mutex_) = false;

    BackgroundIo background_;  // last: see BackgroundIo.h
};

}  // namespace os::detail
