/*
 * Sends commands to the watcher service over a named pipe and checks whether that service is up.
 * Each public method builds a payload with the watcher protocol and hands it to send. send fills
 * in a header and lets call make one request-and-reply transaction, and the result code in the
 * reply becomes the method's return value. The registry setters differ only in root, subkey and
 * value type before they reach setRegistryValue.
 */
#include "Kernel/WatcherPipe.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "Kernel/AgentServiceStatus.h"
#include "os/ByteOrder.h"
#include "os/Pipes.h"
#include "os/Services.h"
#include "os/Text.h"
#include "utility/Clock.h"

namespace vq {

namespace {

std::uint32_t byteCount(const std::string& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// True only when the service manager opens, the watcher service is found and its state reads as
// running; any failure on the way counts as not running.
bool serviceManagerReportsWatcherRunning() {
    const os::UniqueServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return false;
    const os::UniqueServiceHandle service(
        os::OpenServiceW(manager.get(), WatcherPipe::WATCHER_SERVICE_NAME, os::SERVICE_QUERY_STATUS));
    os::DWORD state = 0;
    return service && queryServiceCurrentState(service.get(), state, nullptr) && state == os::SERVICE_RUNNING;
}

}  // namespace

// Fills in the header's token (from the current second), its result and a random request id. It
// writes the header and then the payload into a zeroed buffer of the fixed request size and makes
// one pipe transaction. A failed call, or a reply shorter than a header, gives TRANSACTION_FAILED;
// otherwise only the reply's result and outValue are taken.
std::uint32_t WatcherPipe::call(WatcherRequestHeader& header, const std::uint8_t* payload) {
    // Checked before anything is copied: the request buffer holds no more, and the watcher would
    // not read more.
    if (header.payloadBytes < 0 || static_cast<std::size_t>(header.payloadBytes) > watcher::MAX_PAYLOAD_BYTES)
        return watcher::RESULT_BAD_REQUEST;
    header.token = watcher::makeToken(static_cast<std::int64_t>(currentTimeMillis() / 1000));
    header.result = watcher::RESULT_FAILED;
    header.requestId = static_cast<std::uint32_t>(std::rand());

    // The request always has the full fixed size, however short the payload, and the rest stays
    // zero.
    std::vector<std::uint8_t> request(watcher::REQUEST_BYTES, 0);
    header.writeTo(request.data());
    std::copy(payload, payload + header.payloadBytes, request.begin() + WatcherRequestHeader::SIZE);
    std::vector<std::uint8_t> reply(watcher::REQUEST_BYTES, 0);
    os::DWORD replyBytes = 0;
    if (!os::CallNamedPipeW(watcher::PIPE_NAME, request.data(), static_cast<os::DWORD>(request.size()), reply.data(),
                            static_cast<os::DWORD>(reply.size()), &replyBytes, callTimeoutMs_) ||
        replyBytes < WatcherRequestHeader::SIZE)
        return watcher::TRANSACTION_FAILED;
    const WatcherRequestHeader answer = WatcherRequestHeader::readFrom(reply.data());
    header.outValue = answer.outValue;
    return answer.result;
}

// Rejects an oversized payload before building a header. outValue, when given, is sent in the
// request and overwritten only on RESULT_SUCCESS, so a failed call leaves the caller's value as it
// was.
std::uint32_t WatcherPipe::send(std::uint32_t command, const std::string& payload, std::uint32_t* outValue) {
    if (payload.size() > watcher::MAX_PAYLOAD_BYTES) return watcher::RESULT_BAD_REQUEST;
    WatcherRequestHeader header;
    header.command = command;
    header.payloadBytes = static_cast<std::int32_t>(payload.size());
    if (outValue != nullptr) header.outValue = *outValue;
    const std::uint32_t result = call(header, reinterpret_cast<const std::uint8_t*>(payload.data()));
    if (outValue != nullptr && result == watcher::RESULT_SUCCESS) *outValue = header.outValue;
    return result;
}

// The payload is the agent service's name in UTF-16LE.
std::uint32_t WatcherPipe::startAgentService() {
    return send(watcher::START_AGENT_SERVICE, watcher::ServiceNamePayload{os::toUtf16le(AGENT_SERVICE_NAME)}.write());
}

// Packs the root, subkey suffix, value name, type, data and delete flag into one payload, with
// text fields sent as UTF-16LE. dataBytes is checked alone against the payload limit here, and
// send checks the whole payload against it again.
std::uint32_t WatcherPipe::setRegistryValue(std::uint32_t root, std::uint32_t valueType, const std::wstring& suffix,
                                            const std::wstring& valueName, std::uint32_t dataBytes, const void* data,
                                            bool deleteFlag) {
    if (dataBytes > watcher::MAX_PAYLOAD_BYTES) return watcher::RESULT_BAD_REQUEST;
    watcher::RegistryValuePayload payload;
    payload.root = root;
    payload.suffix = os::toUtf16le(suffix);
    payload.valueName = os::toUtf16le(valueName);
    payload.valueType = valueType;
    payload.data.append(static_cast<const char*>(data), dataBytes);
    payload.deleteFlag = deleteFlag ? watcher::DELETE_VALUE : 0;
    return send(watcher::SET_REGISTRY_VALUE, watcher::writePayload(std::move(payload)));
}

std::uint32_t WatcherPipe::setDwordValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& name,
                                         std::uint32_t value, bool deleteFlag) {
    // A DWORD is sent as its four little-endian bytes, so 1 goes as 01 00 00 00.
    const std::string data = os::littleEndianBytes(value);
    return setRegistryValue(root, watcher::VALUE_TYPE_DWORD, suffix, name, byteCount(data), data.data(), deleteFlag);
}

std::uint32_t WatcherPipe::setStringValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& name,
                                          const std::wstring& text, bool deleteFlag) {
    const std::string data = os::toUtf16le(text);
    return setRegistryValue(root, watcher::VALUE_TYPE_STRING, suffix, name, byteCount(data), data.data(), deleteFlag);
}

std::uint32_t WatcherPipe::setBinaryValue(std::uint32_t root, const std::wstring& suffix, const std::wstring& name,
                                          const void* data, std::uint32_t byteCount, bool deleteFlag) {
    return setRegistryValue(root, watcher::VALUE_TYPE_BINARY, suffix, name, byteCount, data, deleteFlag);
}

// The product setters write under PRODUCT_KEY_ITSELF and the UI setters under UI_SUBKEY, all
// beneath the HKEY_LOCAL_MACHINE root.
std::uint32_t WatcherPipe::setProductString(const std::wstring& name, const std::wstring& text, bool deleteFlag) {
    return setStringValue(watcher::HKEY_LOCAL_MACHINE_VALUE, PRODUCT_KEY_ITSELF, name, text, deleteFlag);
}

std::uint32_t WatcherPipe::setProductDword(const std::wstring& name, std::uint32_t value, bool deleteFlag) {
    return setDwordValue(watcher::HKEY_LOCAL_MACHINE_VALUE, PRODUCT_KEY_ITSELF, name, value, deleteFlag);
}

std::uint32_t WatcherPipe::setProductBinary(const std::wstring& name, const void* data, std::uint32_t byteCount,
                                            bool deleteFlag) {
    return setBinaryValue(watcher::HKEY_LOCAL_MACHINE_VALUE, PRODUCT_KEY_ITSELF, name, data, byteCount, deleteFlag);
}

std::uint32_t WatcherPipe::setUiString(const std::wstring& name, const std::wstring& text, bool deleteFlag) {
    return setStringValue(watcher::HKEY_LOCAL_MACHINE_VALUE, UI_SUBKEY, name, text, deleteFlag);
}

std::uint32_t WatcherPipe::setUiDword(const std::wstring& name, std::uint32_t value, bool deleteFlag) {
    return setDwordValue(watcher::HKEY_LOCAL_MACHINE_VALUE, UI_SUBKEY, name, value, deleteFlag);
}

std::uint32_t WatcherPipe::setUiBinary(const std::wstring& name, const void* data, std::uint32_t byteCount,
                                       bool deleteFlag) {
    return setBinaryValue(watcher::HKEY_LOCAL_MACHINE_VALUE, UI_SUBKEY, name, data, byteCount, deleteFlag);
}

std::uint32_t WatcherPipe::registerWithAgent() { return send(watcher::REGISTER_WITH_AGENT, std::string()); }

// state is sent with the request and replaced by the reply's outValue only on success.
std::uint32_t WatcherPipe::getAgentStatus(std::uint32_t& state) {
    return send(watcher::QUERY_AGENT_STATUS, std::string(), &state);
}

// lineLimit is carried in a signed 32-bit field, so values above INT32_MAX arrive negative.
std::uint32_t WatcherPipe::appendUIEvent(std::uint32_t flag, std::uint32_t lineLimit, const std::wstring& line,
                                         const std::wstring& logName) {
    return send(watcher::APPEND_EVENT_LOG_LINE,
                watcher::writePayload(watcher::EventLogPayload{flag, static_cast<std::int32_t>(lineLimit),
                                                               os::toUtf16le(line), os::toUtf16le(logName)}));
}

// Uses the same payload layout as appendUIEvent, with an empty line.
std::uint32_t WatcherPipe::deleteUIEventLog(std::uint32_t flag, std::uint32_t lineLimit, const std::wstring& logName) {
    return send(watcher::DELETE_EVENT_LOG,
                watcher::writePayload(watcher::EventLogPayload{flag, static_cast<std::int32_t>(lineLimit),
                                                               std::string(), os::toUtf16le(logName)}));
}

// Asks the service manager first; only if it does not report the watcher running does this wait up
// to pipeWaitMs for the pipe to become available.
bool WatcherPipe::isWatcherRunning(os::DWORD pipeWaitMs) {
    return serviceManagerReportsWatcherRunning() || os::WaitNamedPipeW(watcher::PIPE_NAME, pipeWaitMs) != os::FALSE;
}

}  // namespace vq
