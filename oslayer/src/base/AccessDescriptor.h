#pragma once
// What the layer keeps of a security descriptor (Security.h): the rights its entries allow to each
// kind of account a machine has. The PSECURITY_DESCRIPTOR a program holds points to a block of this
// layout, allocated so that LocalFree frees it; an object that honours a descriptor keeps a copy, as
// Windows does, so the program may free its block once the object is made.
#include <sys/types.h>

#include <optional>

#include "os/Security.h"

namespace os::detail {

// Rights are GENERIC_READ and GENERIC_WRITE; an entry's GENERIC_ALL counts as both.
struct AccessDescriptor {
    DWORD marker = 0;  // tells a descriptor of the layer from whatever else a pointer may show
    DWORD systemAccount = 0;
    DWORD administrators = 0;
    DWORD interactiveUsers = 0;
};

// Reads the text form of Security.h; 0 or ERROR_INVALID_PARAMETER.
DWORD parseDescriptorText(LPCWSTR text, AccessDescriptor& out);

// The descriptor an object is made with: none for null attributes or a null descriptor (the
// object's default), ERROR_INVALID_PARAMETER for attributes or a descriptor the layer did not make.
DWORD descriptorOfAttributes(const SECURITY_ATTRIBUTES* attributes, std::optional<AccessDescriptor>& out);

// What the descriptor allows the account of this uid: GENERIC_READ, GENERIC_WRITE, both or neither.
DWORD allowedAccess(const AccessDescriptor& descriptor, uid_t uid);

}  // namespace os::detail
