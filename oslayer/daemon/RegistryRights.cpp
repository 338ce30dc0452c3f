/*
 * Turns a requested access mask into key rights, and works out the rights a session has on a key
 * from the key's stored access masks or, when it has none, from its owner.
 */
#include "RegistryRights.h"

#include "Session.h"

namespace os::daemon {

namespace {

constexpr REGSAM VIEW_FLAGS = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
constexpr REGSAM GENERIC_RIGHTS = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;
// Synchronisation means nothing for a key; Windows accepts it in KEY_READ-style masks.
constexpr REGSAM ACCEPTED_RIGHTS = KEY_ALL_ACCESS | SYNCHRONIZE | MAXIMUM_ALLOWED;

}  // namespace

// Example: GENERIC_READ | KEY_WOW64_64KEY loses the view flag, has GENERIC_READ replaced by
// KEY_READ, and returns true. MAXIMUM_ALLOWED stays in rights so grant can act on it.
bool keyRightsOf(REGSAM desired, REGSAM& rights) {
    REGSAM requested = desired & ~VIEW_FLAGS;
    rights = requested & ~(GENERIC_RIGHTS | SYNCHRONIZE);
    if (requested & GENERIC_READ) rights |= KEY_READ;
    if (requested & GENERIC_WRITE) rights |= KEY_WRITE;
    if (requested & GENERIC_EXECUTE) rights |= KEY_EXECUTE;
    if (requested & GENERIC_ALL) rights |= KEY_ALL_ACCESS;
    return (requested & ~(ACCEPTED_RIGHTS | GENERIC_RIGHTS)) == 0;
}

REGSAM allowedRights(const Session& session, const KeyRecord& key) {
    if (key.access) {
        const bool systemAccount = session.uid() == detail::SYSTEM_ACCOUNT_UID;
        // The system account gets the system mask in place of the interactive users' mask;
        // administrator status adds the administrators' mask to either.
        const DWORD generic = (systemAccount ? key.access->systemAccount : 0) |
                              (session.isAdministrator() ? key.access->administrators : 0) |
                              (systemAccount ? 0 : key.access->interactiveUsers);
        const bool read = (generic & GENERIC_READ) != 0;
        const bool write = (generic & GENERIC_WRITE) != 0;
        if (read && write) return KEY_ALL_ACCESS;
        return (read ? KEY_READ : 0) | (write ? KEY_WRITE : 0);
    }
    const std::optional<uid_t>& owner = key.owner;
    if (session.isAdministrator() || (owner && *owner == session.uid())) return KEY_ALL_ACCESS;
    // An ownerless key without stored access is a machine key: anyone may read it, and only an
    // administrator, handled above, may write it.
    if (!owner) return KEY_READ;
    return 0;
}

}  // namespace os::daemon
