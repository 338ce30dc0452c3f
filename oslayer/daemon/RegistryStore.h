#pragma once
// The registry's keys and values, kept in the machine's SQLite database (registry.db). The store
// knows keys by number and their names; what the names mean (roots, views, access) is the
// RegistryTree's business. Each write is committed durably before the call returns, so a crash of
// the daemon loses nothing that a client was told is done.
//
// Names keep the case they were created with and are found without regard to case: each row also
// holds its name mapped to upper case (Unicode simple case mapping), the form Windows compares and
// sorts names by.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SqliteDatabase.h"
#include "os/Types.h"

namespace os::daemon {

using KeyId = std::int64_t;

// What a key's security descriptor allows each kind of account (Security.h): GENERIC_READ,
// GENERIC_WRITE, both or neither. A key made with a descriptor keeps it, and the keys made below it
// take it over, as Windows' inherited entries would.
struct KeyAccess {
    std::uint32_t systemAccount = 0;
    std::uint32_t administrators = 0;
    std::uint32_t interactiveUsers = 0;
};

struct KeyRecord {
    KeyId id = 0;
    std::optional<KeyId> parent;  // none for the top of a hive
    std::wstring name;
    std::wstring keyClass;
    std::optional<uid_t> owner;       // the user whose hive holds the key; none for the machine's keys
    std::uint64_t lastWriteTime = 0;  // FILETIME ticks
    std::optional<KeyAccess> access;  // none: access follows the owner (RegistryRights.h)
};

struct ValueRecord {
    std::wstring name;
    DWORD type = 0;
    std::string data;
};

struct KeyInfo {
    std::wstring keyClass;
    DWORD subKeys = 0;
    DWORD maxSubKeyLength = 0;  // characters
    DWORD maxClassLength = 0;
    DWORD values = 0;
    DWORD maxValueNameLength = 0;
    DWORD maxValueDataSize = 0;  // bytes
    std::uint64_t lastWriteTime = 0;
};

class RegistryStore {
public:
    // Opens (or creates) the database; throws SqliteError when it cannot, or when it was written by
    // an incompatible version.
    explicit RegistryStore(const std::string& databasePath);

    std::optional<KeyRecord> key(KeyId id);
    // The top of a hive ("HKEY_LOCAL_MACHINE", "HKEY_USERS"), made when missing.
    KeyId hive(const std::wstring& name);
    std::optional<KeyId> findSubkey(KeyId parent, const std::wstring& name);
    // Makes a subkey; it belongs to the owner of its parent unless `owner` names another, and takes
    // over its parent's access unless `access` gives its own.
    KeyId createSubkey(KeyId parent, const std::wstring& name, const std::wstring& keyClass,
                       std::optional<uid_t> owner = std::nullopt,
                       const std::optional<KeyAccess>& access = std::nullopt);
    // The key at `path` below `top`; none when a key on the way is missing.
    std::optional<KeyId> findPath(KeyId top, const std::vector<std::wstring>& path);
    // The key at `path` below `top`, with the keys on the way made when missing.
    KeyId createPath(KeyId top, const std::vector<std::wstring>& path);
    bool hasSubkeys(KeyId id);
    // Deletes a key with its values.
    void deleteKey(KeyId id);
    // The subkey at `index` in order of upper-case names.
    std::optional<KeyRecord> subkeyAt(KeyId parent, DWORD index);
    KeyInfo info(KeyId id);

    std::optional<ValueRecord> value(KeyId key, const std::wstring& name);
    // Sets a value; one that exists keeps its name's case and its place in the enumeration.
    void setValue(KeyId key, const ValueRecord& value);
    // False when there was no such value.
    bool deleteValue(KeyId key, const std::wstring& name);
    // The value at `index` in the order the values were created.
    std::optional<ValueRecord> valueAt(KeyId key, DWORD index);

    // Runs `work` as one transaction: its writes are committed together, or not at all when it
    // throws.
    void inTransaction(const std::function<void()>& work);

private:
    KeyRecord keyFrom(const SqliteStatement& row) const;
    void touch(KeyId id);

    SqliteDatabase database_;
    int transactionDepth_ = 0;
};

}  // namespace os::daemon
