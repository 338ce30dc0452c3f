#include "RegistryHandler.h"

#include "DaemonLog.h"
#include "Session.h"
#include "os/Errors.h"

namespace os::daemon {

// Fields of the registry's requests (Protocol.h gives the encoding). A key reference is
// u32 predefined root (0 for an opened key), i64 key number, u32 rights it was opened with.
//   RegOpenKey      key, text subkey, u32 desired access     -> i64 key, u32 rights
//   RegCreateKey    key, text subkey, text class, u32 desired -> i64 key, u32 rights, u32 disposition
//   RegDeleteKey    key, text subkey, u32 view flags          -> nothing
//   RegQueryValue   key, text name                            -> u32 type, bytes data
//   RegSetValue     key, text name, u32 type, bytes data      -> nothing
//   RegDeleteValue  key, text name                            -> nothing
//   RegEnumKey      key, u32 index                            -> text name, text class, u64 last write time
//   RegEnumValue    key, u32 index                            -> text name, u32 type, bytes data
//   RegQueryInfoKey key -> text class, u32 subkeys, u32 longest subkey name, u32 longest class,
//                          u32 values, u32 longest value name, u32 largest data, u64 last write time
// Fields follow only a reply of status 0.

namespace {

using protocol::MessageReader;
using protocol::MessageWriter;
using protocol::RequestKind;

KeyReference readKey(MessageReader& request) {
    KeyReference key;
    key.predefinedRoot = request.u32();
    key.id = request.i64();
    key.grantedRights = request.u32();
    return key;
}

}  // namespace

RegistryHandler::RegistryHandler(const std::string& databasePath, bool machineIs64Bit)
    : store_(databasePath), tree_(store_, machineIs64Bit) {}

DWORD RegistryHandler::handle(Session& session, RequestKind kind, MessageReader& request, MessageWriter& reply) {
    PlainLock guard(lock_);
    try {
        return serve(session, kind, request, reply);
    } catch (const SqliteError& error) {
        logLine(std::string("registry: ") + error.what());
        return ERROR_REGISTRY_IO_FAILED;
    }
}

void RegistryHandler::withStore(const std::function<void(RegistryStore&)>& work) {
    PlainLock guard(lock_);
    work(store_);
}

DWORD RegistryHandler::serve(Session& session, RequestKind kind, MessageReader& request, MessageWriter& reply) {
    KeyReference key = readKey(request);
    DWORD status = ERROR_SUCCESS;
    switch (kind) {
        case RequestKind::RegOpenKey: {
            std::wstring subKey = request.text();
            REGSAM desired = request.u32();
            request.expectEnd();
            OpenedKey opened;
            status = tree_.openKey(session, key, subKey, desired, opened);
            if (status == ERROR_SUCCESS) reply.i64(opened.id).u32(opened.grantedRights);
            break;
        }
        case RequestKind::RegCreateKey: {
            std::wstring subKey = request.text();
            std::wstring keyClass = request.text();
            REGSAM desired = request.u32();
            request.expectEnd();
            OpenedKey opened;
            status = tree_.createKey(session, key, subKey, keyClass, desired, opened);
            if (status == ERROR_SUCCESS) reply.i64(opened.id).u32(opened.grantedRights).u32(opened.disposition);
            break;
        }
        case RequestKind::RegDeleteKey: {
            std::wstring subKey = request.text();
            REGSAM viewFlags = request.u32();
            request.expectEnd();
            status = tree_.deleteKey(session, key, subKey, viewFlags);
            break;
        }
        case RequestKind::RegQueryValue: {
            std::wstring name = request.text();
            request.expectEnd();
            ValueRecord value;
            status = tree_.queryValue(session, key, name, value);
            if (status == ERROR_SUCCESS) reply.u32(value.type).bytes(value.data);
            break;
        }
        case RequestKind::RegSetValue: {
            ValueRecord value;
            value.name = request.text();
            value.type = request.u32();
            value.data = request.bytes();
            request.expectEnd();
            status = tree_.setValue(session, key, value);
            break;
        }
        case RequestKind::RegDeleteValue: {
            std::wstring name = request.text();
            request.expectEnd();
            status = tree_.deleteValue(session, key, name);
            break;
        }
        case RequestKind::RegEnumKey: {
            DWORD index = request.u32();
            request.expectEnd();
            KeyRecord subkey;
            status = tree_.enumKey(session, key, index, subkey);
            if (status == ERROR_SUCCESS) reply.text(subkey.name).text(subkey.keyClass).u64(subkey.lastWriteTime);
            break;
        }
        case RequestKind::RegEnumValue: {
            DWORD index = request.u32();
            request.expectEnd();
            ValueRecord value;
            status = tree_.enumValue(session, key, index, value);
            if (status == ERROR_SUCCESS) reply.text(value.name).u32(value.type).bytes(value.data);
            break;
        }
        case RequestKind::RegQueryInfoKey: {
            request.expectEnd();
            KeyInfo info;
            status = tree_.queryInfo(session, key, info);
            if (status == ERROR_SUCCESS) {
                reply.text(info.keyClass).u32(info.subKeys).u32(info.maxSubKeyLength).u32(info.maxClassLength);
                reply.u32(info.values).u32(info.maxValueNameLength).u32(info.maxValueDataSize).u64(info.lastWriteTime);
            }
            break;
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
    return status;
}

}  // namespace os::daemon
