#pragma once
// The secret that the command channel's authenticator and the watcher pipe's token begin with,
// shared with the agent and the watcher service: 8 printable ASCII characters. It is a machine-wide
// setting, the value "CommandChannelPrefix" (REG_SZ) under the agent service's Parameters key, which
// every account may read and only administrators write; when that value is missing or is not 8
// printable ASCII characters (a terminating zero aside), the built-in prefix holds. Read once per
// process. Never written to a log.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

constexpr std::size_t SHARED_PREFIX_LENGTH = 8;
constexpr const wchar_t* SHARED_PREFIX_VALUE_NAME = L"CommandChannelPrefix";

// The prefix as the bytes that are hashed.
const std::string& sharedCommandPrefix();

// The authenticator of the command channel and the token of the watcher pipe: the MD5 digest of the
// prefix followed at once by "_" and the start of the two-second window that holds `seconds` (the
// even second at or before it) in decimal, no terminator. So an even second and the odd one after it
// give the same digest.
std::array<std::uint8_t, 16> digestOfTimeWindow(std::int64_t seconds);

}  // namespace vq
