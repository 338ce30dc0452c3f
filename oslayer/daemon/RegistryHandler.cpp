/*
 * Serves registry requests from sessions by running each one on the RegistryTree and writing the
 * outcome into the reply. One mutex covers every request and every withStore call, so requests
 * never interleave with each other or with direct store work. handle takes the lock and passes
 * tree_ to the static serve, which switches on the request kind. In each case serve names the
 * protocol request type for answer and supplies a lambda that receives the request and the reply
 * fields, calls the tree, fills the fields and returns the tree's status. A SqliteError thrown
 * while a request runs is logged and returned as ERROR_REGISTRY_IO_FAILED.
 */
#include "RegistryHandler.h"

#include <utility>

#include "DaemonLog.h"
#include "protocol/RegistryRequests.h"
#include "Session.h"
#include "os/Errors.h"

namespace os::daemon {

namespace {

using protocol::MessageReader;
using protocol::MessageWriter;
using protocol::RequestKind;

}  // namespace

// store_ is declared before tree_, so it is built first; the tree's constructor uses the store at
// once to make the hives and standard keys, so this order has to be kept.
RegistryHandler::RegistryHandler(const std::string& databasePath, bool machineIs64Bit)
    : store_(databasePath), tree_(store_, machineIs64Bit) {}

DWORD RegistryHandler::handle(Session& session, RequestKind kind, MessageReader& request, MessageWriter& reply) {
    // The guard is made before the try, so the lock stays held while an error is logged and is
    // released only when handle returns.
    PlainLock guard(lock_);
    try {
        return serve(session, tree_, kind, request, reply);
    } catch (const SqliteError& error) {
        // Only SqliteError is caught here, including the one createSubkey throws for a missing
        // parent; any other exception type leaves handle.
        logLine(std::string("registry: ") + error.what());
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// work runs with lock_ held for its whole duration, so it must not call handle or withStore, which
// take lock_ again.
void RegistryHandler::withStore(const std::function<void(RegistryStore&)>& work) {
    PlainLock guard(lock_);
    work(store_);
}

// Returns the tree operation's status; a kind with no case here gets ERROR_NOT_SUPPORTED without
// the request being read.
DWORD RegistryHandler::serve(Session& session, RegistryTree& tree, RequestKind kind, MessageReader& request,
                             MessageWriter& reply) {
    switch (kind) {
        case RequestKind::RegOpenKey:
            return answer<protocol::RegOpenKeyRequest>(request, reply, [&](auto& open, auto& opened) {
                OpenedKey key;
                const DWORD status = tree.openKey(session, open.key, open.subKey, open.desiredAccess, key);
                // The reply takes whatever key holds, also on failure: openKey sets the id and
                // rights only when the walk and the grant succeed.
                opened = {key.id, key.grantedRights};
                return status;
            });
        case RequestKind::RegCreateKey:
            return answer<protocol::RegCreateKeyRequest>(request, reply, [&](auto& create, auto& created) {
                OpenedKey key;
                std::optional<KeyAccess> access;
                // Any non-zero hasAccess makes the new key carry the three given masks; zero
                // leaves access empty, so the key takes over its parent's access.
                if (create.hasAccess != 0)
                    access = KeyAccess{create.accessSystem, create.accessAdministrators, create.accessUsers};
                const DWORD status = tree.createKey(session, create.key, create.subKey, create.keyClass, access,
                                                    create.desiredAccess, key);
                created = {key.id, key.grantedRights, key.disposition};
                return status;
            });
        case RequestKind::RegDeleteKey:
            // Deletion replies with a status only, so the reply part is left unnamed and
            // untouched.
            return answer<protocol::RegDeleteKeyRequest>(request, reply, [&](auto& remove, auto&) {
                return tree.deleteKey(session, remove.key, remove.subKey, remove.viewFlags);
            });
        case RequestKind::RegQueryValue:
            return answer<protocol::RegQueryValueRequest>(request, reply, [&](auto& query, auto& found) {
                ValueRecord value;
                const DWORD status = tree.queryValue(session, query.key, query.name, value);
                // value is not used after this, so its data is moved into the reply instead of
                // copied.
                found = {value.type, std::move(value.data)};
                return status;
            });
        case RequestKind::RegSetValue:
            return answer<protocol::RegSetValueRequest>(request, reply, [&](auto& set, auto&) {
                // The tree checks the name length and data size before touching the store.
                return tree.setValue(session, set.key, ValueRecord{set.name, set.value.type, set.value.data});
            });
        case RequestKind::RegDeleteValue:
            return answer<protocol::RegDeleteValueRequest>(request, reply, [&](auto& remove, auto&) {
                return tree.deleteValue(session, remove.key, remove.name);
            });
        case RequestKind::RegEnumKey:
            return answer<protocol::RegEnumKeyRequest>(request, reply, [&](auto& enumerate, auto& found) {
                KeyRecord subkey;
                const DWORD status = tree.enumKey(session, enumerate.key, enumerate.index, subkey);
                found = {subkey.name, subkey.keyClass, subkey.lastWriteTime};
                return status;
            });
        case RequestKind::RegEnumValue:
            return answer<protocol::RegEnumValueRequest>(request, reply, [&](auto& enumerate, auto& found) {
                ValueRecord value;
                const DWORD status = tree.enumValue(session, enumerate.key, enumerate.index, value);
                // Type and data form one nested part of the reply, the same pair RegQueryValue
                // sends.
                found = {value.name, {value.type, std::move(value.data)}};
                return status;
            });
        case RequestKind::RegQueryInfoKey:
            return answer<protocol::RegQueryInfoKeyRequest>(request, reply, [&](auto& query, auto& found) {
                KeyInfo info;
                const DWORD status = tree.queryInfo(session, query.key, info);
                found = {info.keyClass,          info.subKeys, info.maxSubKeyLength,   info.maxClassLength,
                         info.values,            info.maxValueNameLength, info.maxValueDataSize,
                         info.lastWriteTime};
                return status;
            });
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

}  // namespace os::daemon
