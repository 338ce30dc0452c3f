/*
 * Builds SIDs in binary form. sidBytes lays out the revision, the sub-authority count, the
 * authority bytes and each sub-authority in little-endian order, and sidSize reads the count back.
 * AllocateAndInitializeSid copies a prefix of such bytes into a malloc block that FreeSid
 * releases. EqualSid compares two SIDs byte for byte.
 */
#include <cstdlib>
#include <cstring>

#include "machine/SidBytes.h"
#include "os/ByteOrder.h"
#include "os/Errors.h"
#include "os/Security.h"

namespace os {

namespace detail {

std::string sidBytes(const SID_IDENTIFIER_AUTHORITY& authority, std::initializer_list<DWORD> subAuthorities) {
    std::string bytes;
    bytes.push_back(static_cast<char>(SID_REVISION));
    // sidSize reads this count byte at offset 1 to find the length.
    bytes.push_back(static_cast<char>(subAuthorities.size()));
    // The authority is kept most significant byte first, as Windows keeps it.
    bytes.append(reinterpret_cast<const char*>(authority.Value), sizeof authority.Value);
    for (DWORD subAuthority : subAuthorities) appendLittleEndian(bytes, subAuthority);
    return bytes;
}

std::size_t sidSize(const void* sid) {
    // Eight head bytes plus four per sub-authority, so a count of 2 gives 16.
    return SID_HEAD_SIZE + 4 * static_cast<const BYTE*>(sid)[1];
}

}  // namespace detail

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD subAuthority0,
                              DWORD subAuthority1, DWORD subAuthority2, DWORD subAuthority3, DWORD subAuthority4,
                              DWORD subAuthority5, DWORD subAuthority6, DWORD subAuthority7, PSID* sid) {
    if (authority == nullptr || sid == nullptr || count == 0 || count > detail::SID_MAX_SUB_AUTHORITIES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // All eight sub-authorities are encoded, and only the first `count` of them are copied below.
    const std::string all = detail::sidBytes(*authority, {subAuthority0, subAuthority1, subAuthority2, subAuthority3,
                                                          subAuthority4, subAuthority5, subAuthority6, subAuthority7});
    const std::size_t size = detail::SID_HEAD_SIZE + 4 * count;
    void* block = std::malloc(size);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memcpy(block, all.data(), size);
    // sidBytes recorded eight sub-authorities, so the count byte is set to the number kept.
    static_cast<BYTE*>(block)[1] = count;
    *sid = block;
    return TRUE;
}

void* FreeSid(PSID sid) {
    std::free(sid);
    return nullptr;
}

BOOL EqualSid(PSID first, PSID second) {
    if (first == nullptr || second == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Sizes are compared before memcmp, so it never reads past the shorter SID; the last error is
    // cleared so that a FALSE for differing SIDs can be told apart from a FALSE for a null
    // argument.
    const std::size_t size = detail::sidSize(first);
    SetLastError(ERROR_SUCCESS);
    return size == detail::sidSize(second) && std::memcmp(first, second, size) == 0 ? TRUE : FALSE;
}

}  // namespace os
