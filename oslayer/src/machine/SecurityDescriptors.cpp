// Security descriptors made from their text (Security.h); AccessDescriptor is what they hold.
#include <cstdlib>
#include <new>

#include "base/AccessDescriptor.h"
#include "base/Win32Result.h"
#include "os/Errors.h"
#include "os/Security.h"

namespace os {

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, ULONG* size) {
    if (descriptor == nullptr || revision != SDDL_REVISION_1) return detail::reportResult(ERROR_INVALID_PARAMETER);
    detail::AccessDescriptor parsed;
    if (DWORD invalid = detail::parseDescriptorText(text, parsed)) return detail::reportResult(invalid);
    // LocalFree releases the block with std::free.
    void* block = std::malloc(sizeof parsed);
    if (block == nullptr) return detail::reportResult(ERROR_NOT_ENOUGH_MEMORY);
    *descriptor = new (block) detail::AccessDescriptor(parsed);
    if (size != nullptr) *size = static_cast<ULONG>(sizeof parsed);
    return TRUE;
}

}  // namespace os
