#pragma once
// The wire format of the watcher service's pipe, shared by its client in the tray program and its
// server in the watcher service. Every call is one transaction: the client writes one request and
// reads one reply. Both begin with WatcherRequestHeader; the payload of a request follows it. All
// integers are 32-bit little-endian, counts are signed and in bytes, texts are UTF-16LE.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vq {

using WatcherToken = std::array<std::uint8_t, 16>;

struct WatcherRequestHeader {
    static constexpr std::size_t SIZE = 36;

    WatcherToken token{};          // offset 0: the token of the client's time window
    std::int32_t payloadBytes = 0;  // 16: payload bytes after the header
    std::uint32_t requestId = 0;   // 20: the client's; the server never reads it
    std::uint32_t command = 0;     // 24
    std::uint32_t result = 0;      // 28: the client presets 31; the server's result in the reply
    std::uint32_t outValue = 0;    // 32: the server's out value in the reply (command 4)

    // SIZE bytes at `bytes`.
    void writeTo(std::uint8_t* bytes) const;
    static WatcherRequestHeader readFrom(const std::uint8_t* bytes);
};

namespace watcher {

constexpr const wchar_t* PIPE_NAME = L"\\\\.\\pipe\\KWZ7B14C58C-E30D-11DB-B553-F88A56D89593";
// The client writes requests of this size and reads the reply into a buffer of this size.
constexpr std::size_t REQUEST_BYTES = 8192;
// The server reads this much of a request and answers with a reply of this size.
constexpr std::size_t SERVER_READ_BYTES = 2048;
constexpr std::size_t REPLY_BYTES = 2048;
// So a payload that reaches the server whole is at most this long.
constexpr std::size_t MAX_PAYLOAD_BYTES = SERVER_READ_BYTES - WatcherRequestHeader::SIZE;
// The largest count the server takes (its text buffers hold this much).
constexpr std::int32_t MAX_COUNT = 4096;

enum Command : std::uint32_t {
    START_AGENT_SERVICE = 0,
    UNUSED_COMMAND = 1,
    SET_REGISTRY_VALUE = 2,
    REGISTER_WITH_AGENT = 3,
    QUERY_AGENT_STATUS = 4,
    APPEND_EVENT_LOG_LINE = 5,
    DELETE_EVENT_LOG = 6,
};

// Results (Win32 error codes), and the client's own code for a transaction that did not complete.
constexpr std::uint32_t RESULT_SUCCESS = 0;
constexpr std::uint32_t RESULT_BAD_REQUEST = 1;
constexpr std::uint32_t RESULT_NOT_REGISTERED = 21;
constexpr std::uint32_t RESULT_FAILED = 31;
constexpr std::uint32_t RESULT_NOT_SUPPORTED = 50;
constexpr std::uint32_t RESULT_NO_AGENT_SERVICE = 55;
constexpr std::uint32_t TRANSACTION_FAILED = 0xE0002001;

// The root command 2 names: the numeric value of HKEY_LOCAL_MACHINE.
constexpr std::uint32_t HKEY_LOCAL_MACHINE_VALUE = 0x80000002;
// The registry value types the client sends (REG_SZ, REG_BINARY, REG_DWORD); the watcher stores the
// type as given.
constexpr std::uint32_t VALUE_TYPE_STRING = 1;
constexpr std::uint32_t VALUE_TYPE_BINARY = 3;
constexpr std::uint32_t VALUE_TYPE_DWORD = 4;
// Command 2's delete flag: exactly this value deletes the value, any other sets it.
constexpr std::uint32_t DELETE_VALUE = 1;

// The payloads, each written by the client and read by the watcher through the one description
// below. Texts keep their wire form, UTF-16LE bytes without a terminator, so that a payload holds
// exactly the counts it travelled with.

// Command 0: the name of the service to start, which is the whole payload.
struct ServiceNamePayload {
    std::string serviceName;

    std::string write() const { return serviceName; }
    static ServiceNamePayload read(const std::uint8_t* payload, std::int32_t payloadBytes);
};

// Commands 2, 5 and 6 carry a head of 32-bit words, then the byte strings the head counts, in the
// order of their counts. Such a payload names its fields once, in the order of the head,
//
//     template <class Field> void fields(Field&& field) { field(a); field(b); ... }
//
// where a number is one word of the head and a byte string one word that holds its count, its
// bytes following the head. writePayload and readPayload both walk that list.

// Command 2: set or delete one value under the product key.
struct RegistryValuePayload {
    std::uint32_t root = 0;        // the numeric value of a predefined key
    std::string suffix;            // of the product key's path: empty, or "Ui"
    std::string valueName;
    std::uint32_t valueType = 0;
    std::string data;              // as the registry stores it
    std::uint32_t deleteFlag = 0;  // DELETE_VALUE, or another value to set it

    template <class Field> void fields(Field&& field) {
        field(root); field(suffix); field(valueName); field(valueType); field(data); field(deleteFlag);
    }
};

// Command 5 appends a line to an event log; command 6 deletes the log, its line empty, or every
// log when it names none.
struct EventLogPayload {
    std::uint32_t mode = 0;
    std::int32_t lineLimit = 0;  // the lines the log keeps; 0 keeps all
    std::string line;
    std::string logName;

    template <class Field> void fields(Field&& field) { field(mode); field(lineLimit); field(line); field(logName); }
};

// Writes a payload's head and then the bytes its counts announce.
class PayloadWriter {
public:
    void operator()(std::uint32_t word);
    void operator()(std::int32_t word);
    void operator()(const std::string& bytes);

    std::string bytes() const { return head_ + counted_; }

private:
    std::string head_;
    std::string counted_;
};

// Reads a payload in two walks over its fields: the head's words and counts, then, once the counts
// are known to fit, the bytes they count.
class PayloadReader {
public:
    PayloadReader(const std::uint8_t* payload, std::int32_t available)
        : payload_(payload), available_(static_cast<std::size_t>(std::max(available, 0))) {}

    void operator()(std::uint32_t& word);
    void operator()(std::int32_t& word);
    void operator()(std::string& bytes);

    // Ends the first walk: true when the head arrived whole, every count lies between 0 and
    // MAX_COUNT and the counted bytes end within the available ones. The next walk takes the bytes.
    bool countsFit();

private:
    std::uint32_t nextWord();

    const std::uint8_t* payload_;
    const std::size_t available_;
    bool inHead_ = true;
    bool headWhole_ = true;
    bool countsInRange_ = true;
    std::size_t headBytes_ = 0;
    std::vector<std::int32_t> counts_;
    std::size_t countIndex_ = 0;
    std::size_t countedOffset_ = 0;
};

template <class Payload>
std::string writePayload(Payload payload) {
    PayloadWriter writer;
    payload.fields(writer);
    return writer.bytes();
}

// The payload in the `available` bytes at `payload`; none when its counts are out of range or
// reach past them.
template <class Payload>
std::optional<Payload> readPayload(const std::uint8_t* payload, std::int32_t available) {
    Payload read;
    PayloadReader reader(payload, available);
    read.fields(reader);
    if (!reader.countsFit()) return std::nullopt;
    read.fields(reader);
    return read;
}

// Tokens are made per 2-second window, starting at even seconds.
constexpr std::int64_t TOKEN_WINDOW_SECONDS = 2;

// The token of the window that holds `secondsSince1970`: the MD5 digest of the shared prefix, "_"
// and the window's start in decimal. The server accepts the token of its current window and of the
// one before.
WatcherToken makeToken(std::int64_t secondsSince1970);

}  // namespace watcher

}  // namespace vq
