#include "base/AccessDescriptor.h"

#include <string_view>

#include "machine-core/MachineAccounts.h"
#include "os/Accounts.h"
#include "os/Errors.h"

namespace os::detail {

namespace {

// The first byte of a descriptor Windows lays out is its revision, 1; this word never starts so.
constexpr DWORD DESCRIPTOR_MARKER = 0x4B575344;
constexpr DWORD READ_AND_WRITE = GENERIC_READ | GENERIC_WRITE;

constexpr std::wstring_view ACCESS_LIST_PREFIX = L"D:";
constexpr std::wstring_view ALLOW_ENTRY = L"A";
constexpr std::size_t ENTRY_FIELDS = 6;  // type; flags; rights; object; inherited object; account

// The rights of one entry, made of two-letter codes; 0 when a code is unknown or none is given.
DWORD rightsOf(std::wstring_view codes) {
    if (codes.empty() || codes.size() % 2 != 0) return 0;
    DWORD rights = 0;
    for (std::size_t i = 0; i < codes.size(); i += 2) {
        const std::wstring_view code = codes.substr(i, 2);
        if (code == L"GA")
            rights |= READ_AND_WRITE;
        else if (code == L"GR")
            rights |= GENERIC_READ;
        else if (code == L"GW")
            rights |= GENERIC_WRITE;
        else
            return 0;
    }
    return rights;
}

// The rights field of the descriptor that an entry's account names; null for an account the layer
// does not know.
DWORD* accountRights(AccessDescriptor& descriptor, std::wstring_view account) {
    if (account == L"SY") return &descriptor.systemAccount;
    if (account == L"BA") return &descriptor.administrators;
    if (account == L"IU") return &descriptor.interactiveUsers;
    return nullptr;
}

// One entry, the text between its parentheses.
bool addEntry(std::wstring_view entry, AccessDescriptor& descriptor) {
    std::wstring_view fields[ENTRY_FIELDS];
    for (std::size_t i = 0; i < ENTRY_FIELDS; ++i) {
        const std::size_t end = entry.find(L';');
        const bool last = i + 1 == ENTRY_FIELDS;
        if ((end == std::wstring_view::npos) != last) return false;  // too few or too many fields
        fields[i] = entry.substr(0, end);
        if (!last) entry.remove_prefix(end + 1);
    }
    if (fields[0] != ALLOW_ENTRY || !fields[1].empty() || !fields[3].empty() || !fields[4].empty()) return false;
    const DWORD rights = rightsOf(fields[2]);
    DWORD* granted = accountRights(descriptor, fields[5]);
    if (rights == 0 || granted == nullptr) return false;
    *granted |= rights;
    return true;
}

}  // namespace

DWORD parseDescriptorText(LPCWSTR text, AccessDescriptor& out) {
    if (text == nullptr) return ERROR_INVALID_PARAMETER;
    std::wstring_view rest(text);
    if (rest.substr(0, ACCESS_LIST_PREFIX.size()) != ACCESS_LIST_PREFIX) return ERROR_INVALID_PARAMETER;
    rest.remove_prefix(ACCESS_LIST_PREFIX.size());
    AccessDescriptor descriptor;
    descriptor.marker = DESCRIPTOR_MARKER;
    while (!rest.empty()) {
        const std::size_t close = rest.find(L')');
        if (rest.front() != L'(' || close == std::wstring_view::npos ||
            !addEntry(rest.substr(1, close - 1), descriptor))
            return ERROR_INVALID_PARAMETER;
        rest.remove_prefix(close + 1);
    }
    out = descriptor;
    return ERROR_SUCCESS;
}

DWORD descriptorOfAttributes(const SECURITY_ATTRIBUTES* attributes, std::optional<AccessDescriptor>& out) {
    out.reset();
    if (attributes == nullptr) return ERROR_SUCCESS;
    if (attributes->nLength != sizeof(SECURITY_ATTRIBUTES)) return ERROR_INVALID_PARAMETER;
    if (attributes->lpSecurityDescriptor == nullptr) return ERROR_SUCCESS;
    const auto* descriptor = static_cast<const AccessDescriptor*>(attributes->lpSecurityDescriptor);
    if (descriptor->marker != DESCRIPTOR_MARKER) return ERROR_INVALID_PARAMETER;
    out = *descriptor;
    return ERROR_SUCCESS;
}

DWORD allowedAccess(const AccessDescriptor& descriptor, uid_t uid) {
    if (uid == SYSTEM_ACCOUNT_UID) return descriptor.systemAccount | descriptor.administrators;
    DWORD rights = descriptor.interactiveUsers;
    if (IsAccountAdministrator(static_cast<DWORD>(uid))) rights |= descriptor.administrators;
    return rights;
}

}  // namespace os::detail
