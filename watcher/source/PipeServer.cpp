#include "PipeServer.h"

#include <array>
#include <cstring>

#include "Kernel/WatcherProtocol.h"
#include "ServiceStatus.h"
#include "WatcherLimits.h"
#include "WatcherRequestHandler.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/Pipes.h"
#include "os/PlainMutex.h"
#include "os/Security.h"
#include "os/Sync.h"
#include "os/System.h"
#include "os/Text.h"
#include "platform/ProductIdentity.h"
#include "utility/LocalBlock.h"

namespace watcher {

namespace {

constexpr const wchar_t* PIPE_OPTION = L"pipe";

// Who may open the pipe: the system account and the administrators with full access, the users
// logged on at the machine (the tray program's user among them) to read and write; callers from the
// network and anonymous ones not at all. What each account may ask once connected is decided per
// request (WatcherRequestHandler.h).
constexpr const wchar_t* PIPE_SECURITY = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;IU)";

// The stop event is set from the console handler's thread while the server may be closing it, so
// it is published and withdrawn under this lock. A stop asked for before the event exists is kept
// and applied when it is made.
os::PlainMutex stopLock;
os::HANDLE publishedStopEvent GUARDED_BY(stopLock) = nullptr;
bool stopRequested GUARDED_BY(stopLock) = false;

class PublishedStopEvent {
public:
    explicit PublishedStopEvent(os::HANDLE event) {
        os::PlainLock lock(stopLock);
        publishedStopEvent = event;
        if (stopRequested) os::SetEvent(event);
    }
    ~PublishedStopEvent() {
        os::PlainLock lock(stopLock);
        publishedStopEvent = nullptr;
        stopRequested = false;
    }
    PublishedStopEvent(const PublishedStopEvent&) = delete;
    PublishedStopEvent& operator=(const PublishedStopEvent&) = delete;
};

bool isPipeOption(const std::wstring& argument) {
    return argument.size() > 1 && (argument[0] == L'-' || argument[0] == L'/') &&
           os::equalsNoCase(argument.substr(1), PIPE_OPTION);
}

enum class Wait { Done, Stopped, TimedOut };

// One overlapped operation on the pipe, waited for together with the stop event.
class PipeIo {
public:
    PipeIo(os::HANDLE pipe, os::HANDLE stop, os::HANDLE io) : pipe_(pipe), stop_(stop), io_(io) {}

    void begin() {
        std::memset(&overlapped_, 0, sizeof overlapped_);
        overlapped_.hEvent = io_;
        os::ResetEvent(io_);
    }
    os::OVERLAPPED* record() { return &overlapped_; }

    Wait wait(os::DWORD timeoutMs) {
        const os::HANDLE handles[] = {stop_, io_};
        const os::DWORD woken = os::WaitForMultipleObjects(2, handles, os::FALSE, timeoutMs);
        if (woken == os::WAIT_OBJECT_0 + 1) return Wait::Done;
        if (woken == os::WAIT_TIMEOUT) {
            os::CancelIo(pipe_);
            return Wait::TimedOut;
        }
        return Wait::Stopped;
    }

    // The outcome of the operation once its event is set: its byte count, and whether it counts.
    bool result(os::DWORD& bytes, bool moreDataCounts) {
        if (os::GetOverlappedResult(pipe_, &overlapped_, &bytes, os::FALSE)) return true;
        return moreDataCounts && os::GetLastError() == os::ERROR_MORE_DATA;
    }

private:
    os::HANDLE pipe_;
    os::HANDLE stop_;
    os::HANDLE io_;
    os::OVERLAPPED overlapped_{};
};

enum class Step { Served, Dropped, Stopped };

class PipeSession {
public:
    PipeSession(os::HANDLE pipe, os::HANDLE stop, os::HANDLE io, const PipeServerOptions& options,
                WatcherRequestHandler& handler)
        : pipe_(pipe), io_(pipe, stop, io), options_(options), handler_(handler) {}

    Step connect() {
        io_.begin();
        if (os::ConnectNamedPipe(pipe_, io_.record())) return Step::Served;
        const os::DWORD error = os::GetLastError();
        if (error == os::ERROR_PIPE_CONNECTED) return Step::Served;
        if (error != os::ERROR_IO_PENDING) return Step::Dropped;
        return io_.wait(os::INFINITE) == Wait::Done ? Step::Served : Step::Stopped;
    }

    Step serveOne() {
        os::DWORD received = 0;
        io_.begin();
        const os::BOOL read =
            os::ReadFile(pipe_, request_.data(), static_cast<os::DWORD>(request_.size()), nullptr, io_.record());
        // Requests are longer than what the server reads, so "more data" is the normal outcome.
        const Step readStep = complete(read, true, received);
        if (readStep != Step::Served) return readStep;
        if (received < vq::WatcherRequestHeader::SIZE) return Step::Dropped;

        os::DWORD userId = 0;
        ClientAccount client;
        if (os::GetNamedPipeClientUserId(pipe_, &userId))
            client = ClientAccount::ofUserId(userId);
        else
            client.userId = UNKNOWN_USER_ID;
        handler_.onRequest(reply_.data(), request_.data(), received, client);

        os::DWORD written = 0;
        io_.begin();
        const os::BOOL write =
            os::WriteFile(pipe_, reply_.data(), static_cast<os::DWORD>(reply_.size()), nullptr, io_.record());
        return complete(write, false, written);
    }

private:
    // A client whose account the pipe cannot tell gets only what any account may have.
    static constexpr os::DWORD UNKNOWN_USER_ID = 0xFFFFFFFF;

    // Waits for a read or write that is still going on, then takes its outcome.
    Step complete(os::BOOL started, bool moreDataCounts, os::DWORD& bytes) {
        if (!started && os::GetLastError() == os::ERROR_IO_PENDING) {
            const Wait waited = io_.wait(options_.clientIoTimeoutMs);
            if (waited == Wait::Stopped) return Step::Stopped;
            if (waited == Wait::TimedOut) return Step::Dropped;
        } else if (!started && !(moreDataCounts && os::GetLastError() == os::ERROR_MORE_DATA)) {
            return Step::Dropped;
        }
        return io_.result(bytes, moreDataCounts) ? Step::Served : Step::Dropped;
    }

    os::HANDLE pipe_;
    PipeIo io_;
    const PipeServerOptions& options_;
    WatcherRequestHandler& handler_;
    std::array<std::uint8_t, vq::watcher::SERVER_READ_BYTES> request_{};
    std::array<std::uint8_t, vq::watcher::REPLY_BYTES> reply_{};
};

void serve(os::HANDLE pipe, os::HANDLE stop, os::HANDLE io, const PipeServerOptions& options,
           WatcherRequestHandler& handler) {
    PipeSession session(pipe, stop, io, options, handler);
    for (;;) {
        const Step connected = session.connect();
        if (connected == Step::Stopped) return;
        const Step served = connected == Step::Served ? session.serveOne() : Step::Dropped;
        os::DisconnectNamedPipe(pipe);
        if (served == Step::Stopped) return;
    }
}

}  // namespace

std::wstring selectPipeName(const std::vector<std::wstring>& arguments) {
    std::wstring name = vq::watcher::PIPE_NAME;
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
        if (isPipeOption(arguments[i])) name = arguments[++i];
    return name;
}

void runPipeServer(const std::vector<std::wstring>& arguments, const PipeServerOptions& options) {
    WatcherRequestHandler handler;

    if (!reportStatusToScm(os::SERVICE_START_PENDING, 0, START_WAIT_HINT_MS)) return;
    os::UniqueKernelHandle stop(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr));
    if (!stop) return;
    PublishedStopEvent published(stop.get());

    if (!reportStatusToScm(os::SERVICE_START_PENDING, 0, START_WAIT_HINT_MS)) return;
    os::UniqueKernelHandle io(os::CreateEventW(nullptr, os::TRUE, os::FALSE, nullptr));
    if (!io) return;

    if (!reportStatusToScm(os::SERVICE_START_PENDING, 0, START_WAIT_HINT_MS)) return;
    os::PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!os::ConvertStringSecurityDescriptorToSecurityDescriptorW(PIPE_SECURITY, os::SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
        return;
    const vq::LocalBlock<void> ownedDescriptor(descriptor);
    os::SECURITY_ATTRIBUTES security{sizeof(os::SECURITY_ATTRIBUTES), descriptor, os::TRUE};

    if (!reportStatusToScm(os::SERVICE_START_PENDING, 0, START_WAIT_HINT_MS)) return;
    const std::wstring pipeName = selectPipeName(arguments);
    os::UniqueKernelHandle pipe(os::CreateNamedPipeW(pipeName.c_str(),
                                                     os::PIPE_ACCESS_DUPLEX | os::FILE_FLAG_OVERLAPPED,
                                                     os::PIPE_TYPE_MESSAGE | os::PIPE_READMODE_MESSAGE | os::PIPE_WAIT,
                                                     1, 0, 0, PIPE_DEFAULT_TIMEOUT_MS, &security));
    if (!pipe) {
        reportEventLogError(L"Unable to create named pipe");
        return;
    }
    if (!reportStatusToScm(os::SERVICE_RUNNING, 0, 0)) return;
    // The commands act for the installed product: its agent service, its channel to the agent and
    // its settings key all come from the identity the setup stored with the agent service.
    vq::setServiceName(nullptr);
    serve(pipe.get(), stop.get(), io.get(), options, handler);
}

void stopPipeServer() {
    os::PlainLock lock(stopLock);
    if (publishedStopEvent != nullptr)
        os::SetEvent(publishedStopEvent);
    else
        stopRequested = true;
}

}  // namespace watcher
