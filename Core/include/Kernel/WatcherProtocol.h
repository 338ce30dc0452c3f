#pragma once
// The wire format of the watcher service's pipe, shared by its client in the tray program and its
// server in the watcher service. Every call is one transaction: the client writes one request and
// reads one reply. Both begin with WatcherRequestHeader; the payload of a request follows it. All
// integers are 32-bit little-endian, counts are signed and in bytes, texts are UTF-16LE.
#include <array>
#include <cstddef>
#include <cstdint>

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

// Command 2: root key, S, V, type, D, delete flag, then suffix, value name and data.
constexpr std::size_t REGISTRY_PAYLOAD_HEAD = 24;
constexpr std::uint32_t HKEY_LOCAL_MACHINE_VALUE = 0x80000002;
// The registry value types the client sends (REG_SZ, REG_BINARY, REG_DWORD); the watcher stores the
// type as given.
constexpr std::uint32_t VALUE_TYPE_STRING = 1;
constexpr std::uint32_t VALUE_TYPE_BINARY = 3;
constexpr std::uint32_t VALUE_TYPE_DWORD = 4;
// Commands 5 and 6: mode, line limit N, L, M, then the line and the log name.
constexpr std::size_t EVENT_LOG_PAYLOAD_HEAD = 16;

// Tokens are made per 2-second window, starting at even seconds.
constexpr std::int64_t TOKEN_WINDOW_SECONDS = 2;

// The token of the window that holds `secondsSince1970`: the MD5 digest of the shared prefix, "_"
// and the window's start in decimal. The server accepts the token of its current window and of the
// one before.
WatcherToken makeToken(std::int64_t secondsSince1970);

}  // namespace watcher

}  // namespace vq
