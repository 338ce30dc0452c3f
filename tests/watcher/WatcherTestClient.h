#pragma once
// A client of the watcher's pipe written from the protocol's tables, apart from the tray program's
// client: requests are built byte by byte, sent as one 8192-byte message, and the 2048-byte reply is
// checked for the echoed header and the zero padding. Calls run in a child process, so that the
// client can be an ordinary user; each call leaves "<result> <out value> <echo ok>" in a file. The
// call's two steps, connecting and sending, can be slowed on purpose (peers/SlowedSteps.h).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/TestMachine.h"

namespace watchertest {

using Bytes = std::vector<std::uint8_t>;

// The root keys and value types as the requests carry them.
constexpr std::uint32_t HKLM = 0x80000002;
constexpr std::uint32_t HKCU = 0x80000001;
constexpr std::uint32_t REG_SZ_TYPE = 1;
constexpr std::uint32_t REG_DWORD_TYPE = 4;
// A token age that puts the token before the window the watcher still accepts.
constexpr int STALE = -6;

Bytes utf16(const std::wstring& text);
// The bytes of a hex text; spaces are skipped.
Bytes bytesOfHex(const std::string& hex);
// Four bytes, little-endian, as a REG_DWORD's data.
Bytes dword(std::uint32_t value);
// Event-log lines as their file holds them: UTF-16LE, each ended by "\r\n".
std::string utf16Lines(std::initializer_list<const wchar_t*> lines);
void putWord(Bytes& bytes, std::uint32_t value);
void putBytes(Bytes& bytes, const Bytes& more);

// Command 2's payload: root, S, V, type, D, delete flag, then suffix, name and data.
Bytes registryPayload(std::uint32_t root, const std::wstring& suffix, const std::wstring& name, std::uint32_t type,
                      const Bytes& data, std::uint32_t deleteFlag);
// Commands 5 and 6: mode, N, L, M, then the line and the name.
Bytes eventLogPayload(std::uint32_t mode, std::int32_t lineLimit, const std::wstring& line, const std::wstring& name);

struct Request {
    Request(std::uint32_t requestCommand, Bytes requestPayload = {}, std::optional<std::int32_t> count = {},
            int age = 0)
        : command(requestCommand), payload(std::move(requestPayload)), payloadBytes(count), tokenAge(age) {}

    std::uint32_t command;
    Bytes payload;
    // Replaces the payload count the header carries (the payload bytes stay as they are).
    std::optional<std::int32_t> payloadBytes;
    // Seconds added to the clock for the token: -4 and beyond make a stale token.
    int tokenAge = 0;
};

struct Reply {
    std::uint32_t result = 0xFFFFFFFF;
    std::uint32_t outValue = 0xFFFFFFFF;
    bool echoed = false;  // the header came back as sent, followed by zeros
};

// Runs the call in a child process of the machine, as `user` when given.
Reply callWatcher(testsupport::TestMachine& machine, const std::wstring& pipeName, const Request& request,
                  std::optional<uid_t> user = testsupport::NOBODY_UID);

}  // namespace watchertest
