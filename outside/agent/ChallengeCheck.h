#pragma once
// The agent's check of a challenge record's authenticator: the MD5 digest of the shared 8-character
// prefix, "_" and the current time in seconds since 1970, an unsigned 32-bit number with its lowest
// bit cleared, in decimal. Written from the agent's side of the format, with OpenSSL's MD5, so that
// it checks the senders rather than repeating them.
#include <array>
#include <cstdint>
#include <string>

namespace agent {

using Authenticator = std::array<std::uint8_t, 16>;

Authenticator authenticatorOf(const std::string& prefix, std::uint32_t secondsSince1970);

// Whether `authenticator` was made in the 2-second window of `now` or in the window before (a
// challenge made at the end of a window may arrive in the next).
bool acceptsAuthenticator(const Authenticator& authenticator, const std::string& prefix, std::uint32_t now);

}  // namespace agent
