#pragma once
// The client of the watcher service's pipe (Kernel/WatcherProtocol.h). The tray program runs with
// the user's rights; what needs more it asks of the watcher: starting the agent service, writing
// values under the product's machine-wide key, registering with the agent, reading the agent
// service's state and keeping the event-log files. Each operation is one transaction and returns
// the watcher's result code, or watcher::TRANSACTION_FAILED when the transaction itself failed (no
// watcher, or no answer in time). A payload that would not reach the watcher whole is refused with
// watcher::RESULT_BAD_REQUEST and nothing is sent. The object keeps no state between calls.
#include <cstdint>
#include <string>

#include "Kernel/WatcherProtocol.h"
#include "os/Types.h"

namespace vq {

class WatcherPipe {
public:
    static constexpr os::DWORD CALL_TIMEOUT_MS = 5000;
    // How long isWatcherRunning waits for the pipe when the service manager does not say it runs.
    static constexpr os::DWORD PIPE_WAIT_MS = 1000;
    // The services the client names: fixed, not taken from the product identity.
    static constexpr const wchar_t* AGENT_SERVICE_NAME = L"KWZTPNAgent";
    static constexpr const wchar_t* WATCHER_SERVICE_NAME = L"KWZTPNWatcher";
    static constexpr const wchar_t* UI_SUBKEY = L"Ui";
    static constexpr const wchar_t* PRODUCT_KEY_ITSELF = L"";

    explicit WatcherPipe(os::DWORD callTimeoutMs = CALL_TIMEOUT_MS) : callTimeoutMs_(callTimeoutMs) {}
    virtual ~WatcherPipe() = default;

    // Fills in the token, the preset result 31 and a pseudo-random request id, sends the header and
    // `header.payloadBytes` bytes of `payload`, and takes the reply's out value into the header.
    std::uint32_t call(WatcherRequestHeader& header, const std::uint8_t* payload);

    // Command 0, for the agent service.
    std::uint32_t startAgentService();
    // Command 2. `root` is the numeric value of a predefined key (watcher::HKEY_LOCAL_MACHINE_VALUE).
    std::uint32_t setRegistryValue(std::uint32_t root, std::uint32_t valueType, const std::wstring& suffix,
                                   const std::wstring& valueName, std::uint32_t dataBytes, const void* data,
                                   bool deleteFlag);
    std::uint32_t setDwordValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& name,
                                std::uint32_t value, bool deleteFlag);
    // The text's code units without a terminator; the settings reader makes the terminator up.
    std::uint32_t setStringValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& name,
                                 const std::wstring& text, bool deleteFlag);
    std::uint32_t setBinaryValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& name,
                                 const void* data, std::uint32_t byteCount, bool deleteFlag);
    // The product's machine-wide key itself, and its "Ui" subkey.
    std::uint32_t setProductString(const std::wstring& name, const std::wstring& text, bool deleteFlag);
    std::uint32_t setProductDword(const std::wstring& name, std::uint32_t value, bool deleteFlag);
    std::uint32_t setProductBinary(const std::wstring& name, const void* data, std::uint32_t byteCount,
                                   bool deleteFlag);
    std::uint32_t setUiString(const std::wstring& name, const std::wstring& text, bool deleteFlag);
    std::uint32_t setUiDword(const std::wstring& name, std::uint32_t value, bool deleteFlag);
    std::uint32_t setUiBinary(const std::wstring& name, const void* data, std::uint32_t byteCount, bool deleteFlag);
    // Command 3.
    std::uint32_t registerWithAgent();
    // Command 4. On result 0 `state` receives the agent service's state (1 stopped, 4 running, ...);
    // otherwise it keeps its value.
    std::uint32_t getAgentStatus(std::uint32_t& state);
    // Command 5.
    std::uint32_t appendUIEvent(std::uint32_t flag, std::uint32_t lineLimit, const std::wstring& line,
                                const std::wstring& logName);
    // Command 6; an empty name deletes every event log.
    std::uint32_t deleteUIEventLog(std::uint32_t flag, std::uint32_t lineLimit, const std::wstring& logName);

    // True when the service manager reports the watcher service running or, when it does not (the
    // service is missing, stopped or cannot be asked), when the watcher's pipe has an instance ready
    // within `pipeWaitMs`.
    static bool isWatcherRunning(os::DWORD pipeWaitMs = PIPE_WAIT_MS);

private:
    std::uint32_t send(std::uint32_t command, const std::string& payload, std::uint32_t* outValue = nullptr);

    const os::DWORD callTimeoutMs_;
};

}  // namespace vq
