/*
 * Maps registry paths and predefined roots onto the store's key numbers and checks each request
 * against the session's rights. Each operation begins at start, which turns a reference (a
 * predefined root or an opened key's id) into the key's current record. openKey, createKey and
 * deleteKey then walk the path name by name through step, which checks the parent's rights when a
 * name is missing and creates keys on request. On a 64-bit machine a 32-bit view sends
 * HKEY_LOCAL_MACHINE\SOFTWARE to its Wow6432Node child through redirect. Value, enumeration and
 * info calls go through usable, which checks rights on the referenced key itself.
 */
#include "RegistryTree.h"

#include <cstdint>
#include <vector>

#include "RegistryRights.h"
#include "Session.h"
#include "machine-core/MachineAccounts.h"
#include "os/Errors.h"
#include "os/Text.h"

namespace os::daemon {

namespace {

const std::wstring MACHINE_HIVE = L"HKEY_LOCAL_MACHINE";
const std::wstring USERS_HIVE = L"HKEY_USERS";
const std::wstring SOFTWARE = L"SOFTWARE";
const std::wstring WOW64_NODE = L"Wow6432Node";
const std::vector<std::wstring> CLASSES_ROOT_PATH = {SOFTWARE, L"Classes"};

// Keys every machine has, below HKEY_LOCAL_MACHINE and HKEY_USERS.
const std::vector<std::vector<std::wstring>> MACHINE_KEYS = {
    CLASSES_ROOT_PATH,
    {L"SYSTEM", L"CurrentControlSet", L"Services"},
};
// Made only on 64-bit machines, as the target of the 32-bit view of SOFTWARE.
const std::vector<std::wstring> WOW64_KEYS = {SOFTWARE, WOW64_NODE, L"Classes"};
const std::vector<std::wstring> DEFAULT_USER_KEYS = {L".DEFAULT"};

constexpr REGSAM VIEW_FLAGS = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// Predefined root handles are compared as their pointer value narrowed to DWORD, the form
// reference.predefinedRoot holds.
DWORD predefinedValue(HKEY root) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(root)); }

// Splits a subkey path into its names. A trailing "\" is allowed; an empty name inside the path
// is not (161), and HKEY_CLASSES_ROOT also takes a leading "\", as Windows does.
DWORD splitPath(const std::wstring& path, bool leadingSeparatorAllowed, std::vector<std::wstring>& names) {
    std::wstring rest = path;
    if (leadingSeparatorAllowed && !rest.empty() && rest.front() == L'\\') rest.erase(0, 1);
    if (!rest.empty() && rest.back() == L'\\') rest.pop_back();
    names.clear();
    // An empty path, or a lone backslash, names the starting key itself, with no names to walk.
    if (rest.empty()) return ERROR_SUCCESS;
    std::size_t start = 0;
    while (true) {
        std::size_t end = rest.find(L'\\', start);
        std::wstring name = rest.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > MAX_KEY_NAME_LENGTH) return ERROR_INVALID_PARAMETER;
        names.push_back(name);
        if (end == std::wstring::npos) return ERROR_SUCCESS;
        start = end + 1;
    }
}

// Whether the parent may be read decides if a missing subkey is reported as missing or hidden
// behind ERROR_ACCESS_DENIED.
bool mayRead(REGSAM allowed) { return (allowed & KEY_QUERY_VALUE) != 0; }

}  // namespace

RegistryTree::RegistryTree(RegistryStore& store, bool machineIs64Bit)
    : store_(store), machineIs64Bit_(machineIs64Bit), machineHive_(0), usersHive_(0) {
    // All standard keys are made in one transaction, so a first start makes all of them or none.
    // On later starts hive and createPath find the existing keys and make nothing.
    store_.inTransaction([&] {
        machineHive_ = store_.hive(MACHINE_HIVE);
        usersHive_ = store_.hive(USERS_HIVE);
        for (const auto& path : MACHINE_KEYS) store_.createPath(machineHive_, path);
        if (machineIs64Bit_) store_.createPath(machineHive_, WOW64_KEYS);
        store_.createPath(usersHive_, DEFAULT_USER_KEYS);
        userHive(detail::SYSTEM_ACCOUNT_UID);
    });
}

// The hive is HKEY_USERS' subkey named by accountSid(uid). It is made on first use with uid as
// owner, and the keys below it inherit that owner, so allowedRights gives that user every right
// there.
KeyId RegistryTree::userHive(uid_t uid) {
    std::wstring sid = detail::accountSid(uid);
    std::optional<KeyId> id = store_.findSubkey(usersHive_, sid);
    return id ? *id : store_.createSubkey(usersHive_, sid, std::wstring(), uid);
}

// predefinedRoot 0 means reference.id is a key opened earlier. Its record is reloaded, so a key
// deleted since then gives ERROR_KEY_DELETED. HKEY_CURRENT_USER makes the caller's hive on demand,
// while HKEY_CLASSES_ROOT is only looked up.
DWORD RegistryTree::start(const Session& session, const KeyReference& reference, KeyRecord& key) {
    std::optional<KeyId> id;
    if (reference.predefinedRoot == 0) {
        id = reference.id;
    } else if (reference.predefinedRoot == predefinedValue(HKEY_LOCAL_MACHINE)) {
        id = machineHive_;
    } else if (reference.predefinedRoot == predefinedValue(HKEY_USERS)) {
        id = usersHive_;
    } else if (reference.predefinedRoot == predefinedValue(HKEY_CURRENT_USER)) {
        id = userHive(session.uid());
    } else if (reference.predefinedRoot == predefinedValue(HKEY_CLASSES_ROOT)) {
        id = store_.findPath(machineHive_, CLASSES_ROOT_PATH);
        if (!id) return ERROR_FILE_NOT_FOUND;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    std::optional<KeyRecord> record = store_.key(*id);
    if (!record) return ERROR_KEY_DELETED;
    key = *record;
    return ERROR_SUCCESS;
}

DWORD RegistryTree::step(const Session& session, KeyRecord& key, const std::wstring& name, Walk mode,
                         const std::wstring& keyClass, const std::optional<KeyAccess>& access, bool& created) {
    created = false;
    // Rights are those on the parent. Entering an existing subkey needs none, and the caller
    // checks the final key. Creating a missing one needs KEY_CREATE_SUB_KEY, and the new key gets
    // the parent's owner.
    REGSAM allowed = allowedRights(session, key);
    std::optional<KeyId> id = store_.findSubkey(key.id, name);
    if (!id) {
        if (mode == Walk::Open) return mayRead(allowed) ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        if ((allowed & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        id = store_.createSubkey(key.id, name, keyClass, std::nullopt, access);
        created = true;
    }
    // key becomes the child's record, so the next step starts from it.
    key = *store_.key(*id);
    return ERROR_SUCCESS;
}

DWORD RegistryTree::redirect(const Session& session, KeyRecord& key, const std::wstring* next, bool view32, Walk mode,
                             bool& created) {
    created = false;
    // Applies only to HKEY_LOCAL_MACHINE\SOFTWARE, in the 32-bit view on a 64-bit machine.
    // Example: SOFTWARE\Foo becomes SOFTWARE\Wow6432Node\Foo, while an explicit
    // SOFTWARE\Wow6432Node\Foo is left as written.
    if (!machineIs64Bit_ || !view32 || key.parent != machineHive_ || !equalsNoCase(key.name, SOFTWARE))
        return ERROR_SUCCESS;
    if (next != nullptr && equalsNoCase(*next, WOW64_NODE)) return ERROR_SUCCESS;
    return step(session, key, WOW64_NODE, mode, std::wstring(), std::nullopt, created);
}

DWORD RegistryTree::walk(const Session& session, const KeyReference& parent, const std::wstring& subKey,
                         REGSAM viewFlags, Walk mode, const std::wstring& keyClass,
                         const std::optional<KeyAccess>& access, KeyRecord& key, bool& created) {
    // Both view flags at once are refused; view32 then applies to every redirect in this walk.
    if ((viewFlags & VIEW_FLAGS) == VIEW_FLAGS) return ERROR_INVALID_PARAMETER;
    const bool view32 = (viewFlags & KEY_WOW64_32KEY) != 0;
    std::vector<std::wstring> names;
    DWORD status = splitPath(subKey, parent.predefinedRoot == predefinedValue(HKEY_CLASSES_ROOT), names);
    if (status == ERROR_SUCCESS) status = start(session, parent, key);
    created = false;
    // created is overwritten by each call, so after the loop it tells only whether the last name's
    // key was made.
    for (std::size_t i = 0; i < names.size() && status == ERROR_SUCCESS; ++i) {
        status = redirect(session, key, &names[i], view32, mode, created);
        if (status == ERROR_SUCCESS) {
            const bool last = i + 1 == names.size();
            // Only the last key gets the requested class and access; keys made on the way get an
            // empty class and inherit from their parent.
            status = step(session, key, names[i], mode, last ? keyClass : std::wstring(),
                          last ? access : std::nullopt, created);
        }
    }
    if (status == ERROR_SUCCESS) {
        bool redirectedIntoNew = false;
        // A path ending at SOFTWARE itself is redirected after the last name too, and a
        // Wow6432Node made there also counts as created.
        status = redirect(session, key, nullptr, view32, mode, redirectedIntoNew);
        created = created || redirectedIntoNew;
    }
    return status;
}

DWORD RegistryTree::grant(const Session& session, const KeyRecord& key, REGSAM rights, REGSAM& granted) {
    REGSAM allowed = allowedRights(session, key);
    // Explicit rights beyond allowed refuse the whole request; otherwise MAXIMUM_ALLOWED adds
    // every allowed right. Example: a user allowed only KEY_READ asking for KEY_READ |
    // MAXIMUM_ALLOWED gets KEY_READ, but asking for KEY_WRITE gets ERROR_ACCESS_DENIED.
    REGSAM wanted = rights & ~MAXIMUM_ALLOWED;
    if ((wanted & ~allowed) != 0) return ERROR_ACCESS_DENIED;
    granted = (rights & MAXIMUM_ALLOWED) ? (allowed | wanted) : wanted;
    return ERROR_SUCCESS;
}

DWORD RegistryTree::usable(const Session& session, const KeyReference& reference, REGSAM needed, KeyRecord& key) {
    DWORD status = start(session, reference, key);
    if (status != ERROR_SUCCESS) return status;
    REGSAM allowed = allowedRights(session, key);
    // A predefined root has no stored grant, so what the session is allowed now stands in for it.
    // An opened key needs the rights both in its grant from the open and in what allowedRights
    // gives now.
    REGSAM granted = reference.predefinedRoot != 0 ? allowed : reference.grantedRights;
    if ((granted & needed) != needed || (allowed & needed) != needed) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Hive tops and HKEY_USERS' direct children (each user's hive and .DEFAULT) cannot be deleted.
bool RegistryTree::isProtected(const KeyRecord& key) { return !key.parent || *key.parent == usersHive_; }

DWORD RegistryTree::openKey(const Session& session, const KeyReference& parent, const std::wstring& subKey,
                            REGSAM desired, OpenedKey& opened) {
    REGSAM rights = 0;
    // The mask is validated before any walk; desired itself still goes to walk for its view flags.
    if (!keyRightsOf(desired, rights)) return ERROR_INVALID_PARAMETER;
    KeyRecord key;
    bool created = false;
    DWORD status = walk(session, parent, subKey, desired, Walk::Open, std::wstring(), std::nullopt, key, created);
    if (status == ERROR_SUCCESS) status = grant(session, key, rights, opened.grantedRights);
    if (status == ERROR_SUCCESS) opened.id = key.id;
    return status;
}

DWORD RegistryTree::createKey(const Session& session, const KeyReference& parent, const std::wstring& subKey,
                              const std::wstring& keyClass, const std::optional<KeyAccess>& access, REGSAM desired,
                              OpenedKey& opened) {
    REGSAM rights = 0;
    if (!keyRightsOf(desired, rights)) return ERROR_INVALID_PARAMETER;
    // The keys a path needs are made together or not at all: a refusal rolls back what the walk
    // has made so far.
    struct Refused {
        // Refused is local to this method, so only refusals are caught below and a SqliteError
        // still reaches the handler.
        DWORD status;
    };
    try {
        store_.inTransaction([&] {
            KeyRecord key;
            bool created = false;
            DWORD status = walk(session, parent, subKey, desired, Walk::Create, keyClass, access, key, created);
            if (status == ERROR_SUCCESS) status = grant(session, key, rights, opened.grantedRights);
            if (status != ERROR_SUCCESS) throw Refused{status};
            opened.id = key.id;
            opened.disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        });
    } catch (const Refused& refused) {
        return refused.status;
    }
    return ERROR_SUCCESS;
}

DWORD RegistryTree::deleteKey(const Session& session, const KeyReference& parent, const std::wstring& subKey,
                              REGSAM viewFlags) {
    // Any bit other than the two view flags is ERROR_INVALID_PARAMETER.
    if ((viewFlags & ~VIEW_FLAGS) != 0) return ERROR_INVALID_PARAMETER;
    KeyRecord key;
    bool created = false;
    DWORD status = walk(session, parent, subKey, viewFlags, Walk::Open, std::wstring(), std::nullopt, key, created);
    if (status != ERROR_SUCCESS) return status;
    // DELETE is among the allowed rights only when allowedRights yields KEY_ALL_ACCESS. A key with
    // subkeys is refused even though the store would cascade.
    if (isProtected(key) || (allowedRights(session, key) & DELETE) == 0 || store_.hasSubkeys(key.id))
        return ERROR_ACCESS_DENIED;
    store_.deleteKey(key.id);
    return ERROR_SUCCESS;
}

DWORD RegistryTree::queryValue(const Session& session, const KeyReference& reference, const std::wstring& name,
                               ValueRecord& value) {
    KeyRecord key;
    DWORD status = usable(session, reference, KEY_QUERY_VALUE, key);
    if (status != ERROR_SUCCESS) return status;
    std::optional<ValueRecord> found = store_.value(key.id, name);
    if (!found) return ERROR_FILE_NOT_FOUND;
    value = *found;
    return ERROR_SUCCESS;
}

DWORD RegistryTree::setValue(const Session& session, const KeyReference& reference, const ValueRecord& value) {
    // The limits are checked before any lookup, so an oversize value gives ERROR_INVALID_PARAMETER
    // even for a key that does not exist.
    if (value.name.size() > MAX_VALUE_NAME_LENGTH || value.data.size() > MAX_VALUE_DATA_SIZE)
        return ERROR_INVALID_PARAMETER;
    KeyRecord key;
    DWORD status = usable(session, reference, KEY_SET_VALUE, key);
    if (status == ERROR_SUCCESS) store_.setValue(key.id, value);
    return status;
}

DWORD RegistryTree::deleteValue(const Session& session, const KeyReference& reference, const std::wstring& name) {
    KeyRecord key;
    // Deleting a value needs KEY_SET_VALUE, the same right as setting one.
    DWORD status = usable(session, reference, KEY_SET_VALUE, key);
    if (status != ERROR_SUCCESS) return status;
    return store_.deleteValue(key.id, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD RegistryTree::enumKey(const Session& session, const KeyReference& reference, DWORD index, KeyRecord& subkey) {
    KeyRecord key;
    DWORD status = usable(session, reference, KEY_ENUMERATE_SUB_KEYS, key);
    if (status != ERROR_SUCCESS) return status;
    std::optional<KeyRecord> found = store_.subkeyAt(key.id, index);
    // An index past the last subkey ends the enumeration with ERROR_NO_MORE_ITEMS.
    if (!found) return ERROR_NO_MORE_ITEMS;
    subkey = *found;
    return ERROR_SUCCESS;
}

DWORD RegistryTree::enumValue(const Session& session, const KeyReference& reference, DWORD index, ValueRecord& value) {
    KeyRecord key;
    DWORD status = usable(session, reference, KEY_QUERY_VALUE, key);
    if (status != ERROR_SUCCESS) return status;
    std::optional<ValueRecord> found = store_.valueAt(key.id, index);
    if (!found) return ERROR_NO_MORE_ITEMS;
    value = *found;
    return ERROR_SUCCESS;
}

DWORD RegistryTree::queryInfo(const Session& session, const KeyReference& reference, KeyInfo& info) {
    KeyRecord key;
    // Key information needs KEY_QUERY_VALUE on the key, the same right as reading values.
    DWORD status = usable(session, reference, KEY_QUERY_VALUE, key);
    if (status == ERROR_SUCCESS) info = store_.info(key.id);
    return status;
}

}  // namespace os::daemon
