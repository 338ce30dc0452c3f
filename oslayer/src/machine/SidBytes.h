#pragma once
// A security identifier in Windows' binary form, as AllocateAndInitializeSid hands it out and a
// token's group list holds it.
#include <cstddef>
#include <initializer_list>
#include <string>

#include "os/Security.h"

namespace os::detail {

constexpr BYTE SID_REVISION = 1;
constexpr std::size_t SID_HEAD_SIZE = 8;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 8;

// The bytes of the SID of `authority` and `subAuthorities` (at most SID_MAX_SUB_AUTHORITIES).
std::string sidBytes(const SID_IDENTIFIER_AUTHORITY& authority, std::initializer_list<DWORD> subAuthorities);

// The size in bytes of a SID whose head is at `sid`.
std::size_t sidSize(const void* sid);

}  // namespace os::detail
