#include "utility/NamedPipe.h"

#include <algorithm>
#include <new>

#include "os/Errors.h"
#include "os/System.h"
#include "platform/FileCalls.h"
#include "utility/ErrorText.h"
#include "utility/Log.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

void report(std::wstring* errorText, const std::wstring& text) {
    if (errorText != nullptr) *errorText = text;
}

// Replaces the buffer by one of exactly `needed` bytes when it is smaller, so the usual buffer is
// reused and a larger message still arrives whole.
bool fitBuffer(boost::shared_array<std::uint8_t>& buffer, std::uint32_t& size, os::DWORD needed) {
    if (needed <= size) return true;
    boost::shared_array<std::uint8_t> larger(new (std::nothrow) std::uint8_t[needed]);
    if (!larger) {
        os::SetLastError(os::ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    buffer = larger;
    size = needed;
    return true;
}

// Only the agent, which runs as the system account, delivers messages; the tray program itself
// connects once at exit to wake its reader. Any other local process could forge agent messages.
bool isTrustedAccount(os::DWORD userId) {
    return userId == os::SYSTEM_ACCOUNT_USER_ID || userId == os::GetCurrentUserId();
}

}  // namespace

NamedPipe::NamedPipe(bool acknowledged, std::uint32_t byteWaitPolls)
    : handle_(os::INVALID_HANDLE_VALUE), acknowledged_(acknowledged), byteWaitPolls_(byteWaitPolls) {}

NamedPipe::~NamedPipe() { Close(); }

void NamedPipe::replaceHandle(os::HANDLE handle) {
    os::HANDLE previous = handle_.exchange(handle);
    if (previous != os::INVALID_HANDLE_VALUE) os::CloseHandle(previous);
}

void NamedPipe::Close() { replaceHandle(os::INVALID_HANDLE_VALUE); }

bool NamedPipe::Create(const std::wstring& path) {
    name_ = path;
    // The old end goes first: the new one must be the first instance of its name.
    Close();
    replaceHandle(os::CreateNamedPipeW(path.c_str(),
                                       acknowledged_ ? PIPE_OPEN_MODE_ACKNOWLEDGED : PIPE_OPEN_MODE_NOT_ACKNOWLEDGED,
                                       PIPE_MODE, PIPE_MAX_INSTANCES, PIPE_BUFFER_SIZE, PIPE_BUFFER_SIZE,
                                       PIPE_DEFAULT_TIMEOUT_MS, nullptr));
    return handle() != os::INVALID_HANDLE_VALUE;
}

bool NamedPipe::recreate() { return Create(name_); }

bool NamedPipe::Open(const std::wstring& path, os::DWORD flags) {
    if (!os::WaitNamedPipeW(path.c_str(), os::NMPWAIT_USE_DEFAULT_WAIT)) {
        VQ_LOG(LOG_FINEST | LOG_UI_COMM, 0,
               L"Failed to wait for pipe while opening UI Channel: " + getLastSystemErrorText());
        return false;
    }
    replaceHandle(createFile(path.c_str(),
                             acknowledged_ ? PIPE_CLIENT_ACCESS_ACKNOWLEDGED : PIPE_CLIENT_ACCESS_NOT_ACKNOWLEDGED, 0,
                             nullptr, os::OPEN_EXISTING, flags, nullptr));
    if (handle() != os::INVALID_HANDLE_VALUE) return true;
    VQ_LOG(LOG_FINEST | LOG_UI_COMM, 0, L"Failed to open UI Channel: " + getLastSystemErrorText());
    return false;
}

bool NamedPipe::waitForBytes(os::DWORD& available) const {
    available = 0;
    if (!os::WaitNamedPipeBytes(handle(), byteWaitBudgetMs(), &available)) return false;
    if (available > 0) return true;
    // The wait succeeded, so no error tells why it ended.
    os::SetLastError(os::ERROR_TIMEOUT);
    return false;
}

bool NamedPipe::acceptsConnectedClient(std::wstring* errorText) const {
    os::DWORD userId = 0;
    if (!os::GetNamedPipeClientUserId(handle(), &userId)) {
        report(errorText, L"NamedPipe: cannot identify the client: " + getLastSystemErrorText());
        return false;
    }
    if (isTrustedAccount(userId)) return true;
    os::ULONG processId = 0;
    os::GetNamedPipeClientProcessId(handle(), &processId);
    const std::wstring refusal =
        L"NamedPipe: refused a client of account " + toWString(userId) + L", process " + toWString(processId);
    VQ_LOG(LOG_WARNING | LOG_UI_COMM, 0, refusal);
    report(errorText, refusal);
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return false;
}

bool NamedPipe::disconnectAfterFailure() {
    const os::DWORD reason = os::GetLastError();
    os::DisconnectNamedPipe(handle());
    os::SetLastError(reason);
    return false;
}

bool NamedPipe::Read(boost::shared_array<std::uint8_t>& buffer, std::uint32_t& size, std::uint32_t& bytesRead,
                     std::wstring* errorText) {
    bytesRead = 0;
    if (!os::ConnectNamedPipe(handle(), nullptr) && os::GetLastError() != os::ERROR_PIPE_CONNECTED) {
        report(errorText, L"ConnectNamedPipe: " + getLastSystemErrorText());
        const os::DWORD reason = os::GetLastError();
        recreate();
        os::SetLastError(reason);
        return false;
    }
    if (!acceptsConnectedClient(errorText)) return disconnectAfterFailure();

    os::DWORD available = 0;
    if (!waitForBytes(available)) {
        report(errorText, L"Reed: Peek named pipe timeout. " + getLastSystemErrorText());
        return disconnectAfterFailure();
    }
    os::DWORD received = 0;
    if (!fitBuffer(buffer, size, available) || !os::ReadFile(handle(), buffer.get(), size, &received, nullptr)) {
        // No message was taken; the next client finds the pipe listening afresh. The read leaves
        // no text of its own: the caller has the read's code as the thread's last error.
        return disconnectAfterFailure();
    }
    bytesRead = received;

    if (acknowledged_) {
        const bool wrote = WriteAck();
        const os::DWORD writeError = wrote ? os::ERROR_SUCCESS : os::GetLastError();
        if (!ReadAck(errorText)) {
            os::DisconnectNamedPipe(handle());
            // Without the pipe the agent's messages cannot reach the program any more.
            if (!recreate())
                VQ_LOG(LOG_SEVERE | LOG_UI_COMM, 0, L"Failed to create UI Channel again: " + getLastSystemErrorText());
            return true;
        }
        if (!wrote) report(errorText, L"ReadFile: " + getSystemErrorText(writeError));
    }
    os::DisconnectNamedPipe(handle());
    return true;
}

bool NamedPipe::WriteAck() {
    os::DWORD written = 0;
    if (!os::WriteFile(handle(), ACKNOWLEDGEMENT_WORD, ACKNOWLEDGEMENT_SIZE, &written, nullptr) &&
        os::GetLastError() != os::ERROR_PIPE_NOT_CONNECTED)
        return false;
    // Bounded like the wait for bytes, so a client that neither reads nor closes cannot hold the
    // reader; whether the peer took the word shows in its own acknowledgement.
    os::FlushNamedPipe(handle(), byteWaitBudgetMs());
    return true;
}

bool NamedPipe::ReadAck(std::wstring* errorText) {
    os::DWORD available = 0;
    if (!waitForBytes(available)) {
        report(errorText, L"ReadAck: Peek named pipe timeout. " + getLastSystemErrorText());
        return false;
    }
    unsigned char word[ACKNOWLEDGEMENT_SIZE] = {};
    os::DWORD received = 0;
    if (!os::ReadFile(handle(), word, ACKNOWLEDGEMENT_SIZE, &received, nullptr)) {
        report(errorText, L"NamedPipe: failed to read ack: " + getLastSystemErrorText());
        return false;
    }
    if (received == ACKNOWLEDGEMENT_SIZE && std::equal(word, word + ACKNOWLEDGEMENT_SIZE, ACKNOWLEDGEMENT_WORD))
        return true;
    report(errorText, L"NamedPipe: read ack not valid.");
    return false;
}

}  // namespace vq
