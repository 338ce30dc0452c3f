#pragma once
// The external command channel: how every program of the system hands a command to the agent.
//
// The agent serves a command device named after the product's name prefix. Per command a sender
// opens the device write-only, writes a challenge record (an authenticator made of the shared
// secret and the current time) and then the command record, and closes the device again. A mutex
// keeps the senders of one process apart; a named auto-reset event, shared by every sending process
// of the machine, passes a turn from sender to sender: a sender that gets it within the turn wait
// hands it on after its send, one that does not sends anyway, and the seventh such miss in a process
// since it last handed the turn on hands it on too, so that a turn lost with a crashed sender comes
// back.
//
// The tray program owns one channel, initialised at start-up; the watcher service and the command
// programs make their own. A command is built by one send operation, stamped with the channel's
// client id (the id the agent gave the tray program; fixed ids for the watcher and the command
// programs) and packed.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Container.h"
#include "os/PlainMutex.h"
#include "os/System.h"
#include "os/Types.h"

namespace vq {

// How long a send waits. The defaults are the channel's; tests shorten them.
struct ExternCmdTimeouts {
    os::DWORD mutexWaitMs = 10000;    // for the other senders of the process
    os::DWORD turnWaitMs = 200;       // for the turn event
    unsigned openTries = 3;           // to open the device
    os::DWORD openRetryDelayMs = 212;  // between two tries
};

class ExternCmdChannel {
public:
    // The fixed client ids of the senders that the agent does not register.
    static constexpr std::uint16_t WATCHER_CLIENT_ID = 0xFFFD;
    static constexpr std::uint16_t COMMAND_PROGRAM_CLIENT_ID = 0xFFFE;
    // The turn goes round again after this many missed waits of a process.
    static constexpr std::uint32_t MISSED_TURNS_BEFORE_RESTORE = 7;

    ExternCmdChannel() = default;
    explicit ExternCmdChannel(const ExternCmdTimeouts& timeouts) : timeouts_(timeouts) {}
    ~ExternCmdChannel();
    ExternCmdChannel(const ExternCmdChannel&) = delete;
    ExternCmdChannel& operator=(const ExternCmdChannel&) = delete;

    // Builds the device path and the event name from the product's name prefix, adds "malware" to
    // the process's feature map, makes the mutex and opens or makes the turn event (a failure of
    // either leaves the channel working without it). False when already initialised.
    bool initialize();
    // Closes the mutex, the device and the event. False when not initialised.
    bool close();

    // Frames `length` bytes as one command record and delivers it. True exactly when the whole
    // record was written and the device closed again. Failures are reported as false, each logged as
    // one SEVERE line "SendExternCmd failed: ..." (but a send before initialize, which fails quietly);
    // nothing is retried but the opening of the device.
    bool SendExternCmd(std::uint32_t length, const std::uint8_t* bytes);
    // Stamps the channel's client id into the command, packs it and sends it.
    bool sendMessage(Container& command);

    // The password as the agent takes it: the upper-case hexadecimal SHA-1 of its UTF-8 form (or the
    // text itself, upper-cased, when it is already that digest), enciphered with the string cipher's
    // default pass phrase, as base64 text.
    static std::wstring encodePassword(const std::wstring& password, bool alreadyHashed);

    // The send operations, one per command; each builds the command, fills it and sends it.
    bool sendShutdown(const std::wstring& password, bool alreadyHashed);
    bool sendRequestInfo(std::uint8_t listKind, std::uint16_t value);
    bool sendProcessTrustee(const std::wstring& text3, const std::wstring& text1, const std::wstring& text2,
                            std::uint8_t action, std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3,
                            std::uint8_t value3, std::uint8_t value4, std::uint16_t value);
    bool sendProcessRid(const std::wstring& rid, std::uint8_t action, std::uint8_t value, std::uint16_t number);
    bool sendProcessProcess(std::uint32_t processId, std::uint64_t nodeId, std::uint8_t action, const std::wstring& path,
                            std::uint8_t value1, std::uint8_t value2, std::uint16_t number);
    bool sendProcessDetectedNode(std::uint64_t nodeId, std::uint8_t action, std::uint8_t value);
    bool sendAutoremoveStatus(std::uint8_t autoRemoveMalware, std::uint8_t autoSubmissions,
                              std::uint8_t autoUpdateInternalConfig);
    bool sendUIStatus(std::uint8_t state, std::uint16_t requestedAccess, const std::wstring& userName,
                      std::uint32_t processId, const std::wstring& channelName, const std::wstring& locale);
    bool sendProcessNotification(const std::wstring& key, std::uint32_t response);
    bool sendSubmitCustomerFolder(const std::wstring& folder, const std::wstring& text2, const std::wstring& text3);
    bool sendReboot();
    bool sendRebootLater();
    bool sendCheckForUpdate();
    bool sendDownloadUpdate();
    bool sendCancelUpdate();
    // The command programs' log-feature command: the feature's number comes from the process's
    // feature map (names compare in lower case); a name missing there sends nothing and gives false.
    bool sendLogFeatureInfo(const wchar_t* featureName, const wchar_t* password, const wchar_t* logFileName,
                            bool passwordPreHashed);

    // Set when the agent registers the sender: the tray's reader thread writes them while its
    // user-interface thread sends.
    std::uint16_t getClientId() const { return clientId_; }
    void setClientId(std::uint16_t clientId) { clientId_ = clientId; }
    std::uint16_t getAccessLevel() const { return accessLevel_; }
    void setAccessLevel(std::uint16_t accessLevel) { accessLevel_ = accessLevel; }

    bool isInitialized() const { return initialized_; }
    const std::wstring& getDevicePath() const { return devicePath_; }
    const std::wstring& getEventName() const { return eventName_; }

private:
    // Tests take the send mutex on a thread that ends holding it, as a sender that ended in the
    // middle of a send leaves it.
    friend class ExternCmdChannelProbe;

    // With the process's senders kept apart by the mutex.
    bool openFile();
    bool closeFile();
    bool writeChallenge();
    // Opens the device (in tries), writes the challenge and the record, closes the device; true
    // exactly when the whole record was written and the device closed.
    bool deliver(const std::vector<std::uint8_t>& record);
    // The mutex, made now when initialize could not make it.
    os::HANDLE sendMutex();
    bool createEvent();
    // Hands the turn on when this send had it or the process has missed it often enough.
    void passTurn(bool hadTurn);

    const ExternCmdTimeouts timeouts_{};
    std::wstring devicePath_;
    os::UniqueKernelHandle device_;
    os::PlainMutex mutexCreation_;
    os::UniqueKernelHandle mutex_ GUARDED_BY(mutexCreation_);
    os::UniqueKernelHandle event_;
    std::wstring eventName_;
    bool initialized_ = false;
    std::atomic<std::uint16_t> clientId_{0};
    std::atomic<std::uint16_t> accessLevel_{0};
};

}  // namespace vq
