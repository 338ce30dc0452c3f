#include "Kernel/ExternCmdChannel.h"

#include <array>
#include <atomic>

#include "FeatureMap.h"
#include "Kernel/AgentChannelNames.h"
#include "Kernel/ExternCmdRecord.h"
#include "Kernel/SharedSecret.h"
#include "os/Errors.h"
#include "os/Files.h"
#include "os/Sync.h"
#include "os/System.h"
#include "platform/ProductIdentity.h"
#include "utility/Clock.h"
#include "utility/Log.h"
#include "utility/Sha1.h"
#include "utility/StringCipher.h"
#include "utility/StringConversion.h"

namespace vq {

namespace {

constexpr const wchar_t* MALWARE_FEATURE = L"malware";
constexpr std::uint16_t MALWARE_FEATURE_ID = 1;

// Every failed send is one SEVERE line of this form. The lines name no command and no secret.
void logSendFailure(const wchar_t* reason) { VQ_LOG_SEVERE(std::wstring(L"SendExternCmd failed: ") + reason); }

// Turns missed by the senders of this process since one of them last handed the turn on.
std::atomic<std::uint32_t> missedTurns{0};

// The authenticator is made of seconds since 1970 as an unsigned 32-bit number.
std::uint32_t authenticatorSeconds() { return static_cast<std::uint32_t>(currentTimeMillis() / 1000); }

}  // namespace

ExternCmdChannel::~ExternCmdChannel() {
    if (initialized_) close();
}

bool ExternCmdChannel::initialize() {
    if (initialized_) return false;
    const std::wstring prefix = getNamePrefix();
    devicePath_ = commandDevicePath(prefix);
    addFeature(MALWARE_FEATURE, MALWARE_FEATURE_ID);
    {
        os::PlainLock guard(mutexCreation_);
        mutex_.reset(os::CreateMutexW(nullptr, os::FALSE, nullptr));
    }
    eventName_ = turnEventName(prefix);
    createEvent();
    initialized_ = true;
    return true;
}

bool ExternCmdChannel::createEvent() {
    // An event that exists already is used as it is.
    event_.reset(os::CreateEventW(nullptr, os::FALSE, os::TRUE, eventName_.c_str()));
    return static_cast<bool>(event_);
}

bool ExternCmdChannel::close() {
    if (!initialized_) return false;
    {
        os::PlainLock guard(mutexCreation_);
        mutex_.reset();
    }
    device_.reset();
    event_.reset();
    initialized_ = false;
    return true;
}

bool ExternCmdChannel::openFile() {
    if (!initialized_) return false;
    device_.reset(os::CreateFileW(devicePath_.c_str(), os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(device_);
}

bool ExternCmdChannel::closeFile() {
    if (!device_) return false;
    return os::CloseHandle(device_.release()) != os::FALSE;
}

bool ExternCmdChannel::writeChallenge() {
    if (!initialized_) return false;
    const std::array<std::uint8_t, ExternCmdRecord::AUTHENTICATOR_BYTES> authenticator =
        digestOfTimeWindow(authenticatorSeconds());
    const std::vector<std::uint8_t> record =
        ExternCmdRecord::frame(ExternCmdRecord::CHALLENGE, authenticator.data(), authenticator.size());
    os::DWORD written = 0;
    return os::WriteFile(device_.get(), record.data(), static_cast<os::DWORD>(record.size()), &written, nullptr) &&
           written == record.size();
}

os::HANDLE ExternCmdChannel::sendMutex() {
    os::PlainLock guard(mutexCreation_);
    if (!mutex_) mutex_.reset(os::CreateMutexW(nullptr, os::FALSE, nullptr));
    return mutex_.get();
}

bool ExternCmdChannel::SendExternCmd(std::uint32_t length, const std::uint8_t* bytes) {
    if (!initialized_) return false;
    if (length > ExternCmdRecord::MAX_BODY_BYTES) {
        logSendFailure(L"event too large");
        return false;
    }
    const std::vector<std::uint8_t> record = ExternCmdRecord::frame(ExternCmdRecord::COMMAND, bytes, length);

    const os::HANDLE mutex = sendMutex();
    if (mutex == nullptr) {
        logSendFailure(L"failed to create mutex");
        return false;
    }
    // A mutex left by a sender that ended while holding it belongs to this sender all the same: it
    // sends and releases it, or every later send of the process would wait in vain.
    const os::DWORD waited = os::WaitForSingleObject(mutex, timeouts_.mutexWaitMs);
    if (waited != os::WAIT_OBJECT_0 && waited != os::WAIT_ABANDONED_0) {
        logSendFailure(L"timeout waiting for mutex");
        return false;
    }
    bool hadTurn = false;
    if (event_) {
        hadTurn = os::WaitForSingleObject(event_.get(), timeouts_.turnWaitMs) == os::WAIT_OBJECT_0;
        if (!hadTurn) ++missedTurns;
    }
    const bool delivered = deliver(record);
    // The other senders of the process go first; the turn goes to the machine's senders after them.
    os::ReleaseMutex(mutex);
    passTurn(hadTurn);
    return delivered;
}

bool ExternCmdChannel::deliver(const std::vector<std::uint8_t>& record) {
    bool opened = false;
    for (unsigned attempt = 0; attempt < timeouts_.openTries && !opened; ++attempt) {
        if (attempt > 0) os::Sleep(timeouts_.openRetryDelayMs);
        opened = openFile();
    }
    if (!opened) {
        logSendFailure(L"cannot open channel");
        return false;
    }
    if (!writeChallenge()) {
        closeFile();
        logSendFailure(L"cannot write challenge to channel");
        return false;
    }
    os::DWORD written = 0;
    const bool wrote = os::WriteFile(device_.get(), record.data(), static_cast<os::DWORD>(record.size()), &written,
                                     nullptr) != os::FALSE;
    const bool whole = wrote && written == record.size();
    if (!wrote) {
        logSendFailure(L"cannot write to channel");
    } else if (!whole) {
        logSendFailure(L"event not correctly written to channel");
    }
    // A record that did not go out whole still ends the open and passes the turn on.
    if (!closeFile()) {
        logSendFailure(L"cannot close channel");
        return false;
    }
    return whole;
}

void ExternCmdChannel::passTurn(bool hadTurn) {
    if (!event_) return;
    if (hadTurn || missedTurns >= MISSED_TURNS_BEFORE_RESTORE) {
        os::SetEvent(event_.get());
        missedTurns.exchange(0);
    }
}

bool ExternCmdChannel::sendMessage(Container& command) {
    command.setSenderId(clientId_);
    const std::uint32_t length = command.pack();
    // A command that could not be packed goes out as no record at all.
    if (length == 0) return false;
    return SendExternCmd(length, command.getBuffer());
}

std::wstring ExternCmdChannel::encodePassword(const std::wstring& password, bool alreadyHashed) {
    std::wstring text = alreadyHashed ? password : sha1Hex(password);
    toUpper(text);
    return StringCipher().encrypt(text);
}

}  // namespace vq
