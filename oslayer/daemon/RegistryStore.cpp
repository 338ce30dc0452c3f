/*
 * Keeps registry keys and values in two SQLite tables: a tree of keys linked by parent number, and
 * the values of each key. It offers lookup, creation, deletion and enumeration by key number. Each
 * name is stored as given and again upper-cased, and every lookup and unique index uses the
 * upper-cased form, so names match without regard to case. Writes that change several rows run
 * through inTransaction, which nests so that only the outermost call commits. Each write also
 * moves the changed key's last_write to the current time through touch.
 */
#include "RegistryStore.h"

#include <chrono>

#include "os/FileTime.h"
#include "os/Text.h"

namespace os::daemon {

namespace {

// WAL with full synchronisation: a commit reaches the disk before the client hears of it.
constexpr const char* SCHEMA = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=FULL;
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    class TEXT NOT NULL DEFAULT '',
    owner INTEGER,
    last_write INTEGER NOT NULL,
    access_system INTEGER,
    access_administrators INTEGER,
    access_users INTEGER);
CREATE UNIQUE INDEX IF NOT EXISTS subkeys ON keys(parent, folded);
CREATE TABLE IF NOT EXISTS key_values(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS values_of_key ON key_values(key, folded);
)sql";

// Key numbers are never reused (AUTOINCREMENT), so a handle of a deleted key cannot reach a newer
// key that happens to get its number. Version 2 added the keys' access columns.
constexpr std::int64_t SCHEMA_VERSION = 2;
// A database at this version lacks the three access columns; the constructor adds them with
// ADD_ACCESS_COLUMNS.
constexpr std::int64_t SCHEMA_VERSION_WITHOUT_ACCESS = 1;
// SCHEMA's CREATE TABLE IF NOT EXISTS leaves an existing keys table unchanged, so an older table
// needs these columns added separately, after SCHEMA has run.
constexpr const char* ADD_ACCESS_COLUMNS = R"sql(
ALTER TABLE keys ADD COLUMN access_system INTEGER;
ALTER TABLE keys ADD COLUMN access_administrators INTEGER;
ALTER TABLE keys ADD COLUMN access_users INTEGER;
)sql";

std::uint64_t fileTimeNow() {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
    // FILETIME ticks are the nanoseconds since 1970 divided by the nanoseconds per tick, plus the
    // tick count at 1970.
    return FILETIME_TICKS_AT_1970 + static_cast<std::uint64_t>(nanoseconds) / FILETIME_NANOSECONDS_PER_TICK;
}

std::string utf8(const std::wstring& text) { return wideToUtf8(text); }
// The unique indexes and all lookups compare this form, so two names that differ only in case
// collide.
std::string folded(const std::wstring& name) { return wideToUtf8(toUpperUnicode(name)); }

// keyFrom reads rows by position, 0 to 8, in exactly this column order.
constexpr const char* KEY_COLUMNS =
    "id, parent, name, class, owner, last_write, access_system, access_administrators, access_users";

}  // namespace

RegistryStore::RegistryStore(const std::string& databasePath) : database_(databasePath) {
    // A new SQLite database reports user_version 0, so 0 means the schema is created from scratch.
    std::int64_t version = 0;
    {
        auto query = database_.prepare("PRAGMA user_version");
        if (query.step()) version = query.integer(0);
    }
    // Any version other than 0, 1 or 2 is refused before anything is written to the database.
    if (version != 0 && version != SCHEMA_VERSION && version != SCHEMA_VERSION_WITHOUT_ACCESS)
        throw SqliteError(databasePath + ": registry of schema version " + std::to_string(version) + ", expected " +
                          std::to_string(SCHEMA_VERSION));
    // foreign_keys=ON applies to this connection and is what makes deleting a key cascade to its
    // subkeys and values.
    database_.execute(SCHEMA);
    // A machine made before keys had access columns keeps its keys; none of them has a descriptor.
    if (version == SCHEMA_VERSION_WITHOUT_ACCESS) database_.execute(ADD_ACCESS_COLUMNS);
    // The version is raised only after the schema and any added columns are in place.
    database_.execute(("PRAGMA user_version=" + std::to_string(SCHEMA_VERSION)).c_str());
}

// A NULL parent marks the top of a hive and a NULL owner a machine key. A NULL access_system marks
// a key without its own descriptor, and the other two access columns are then not read.
KeyRecord RegistryStore::keyFrom(const SqliteStatement& row) const {
    KeyRecord record;
    record.id = row.integer(0);
    if (!row.isNull(1)) record.parent = row.integer(1);
    record.name = utf8ToWide(row.text(2));
    record.keyClass = utf8ToWide(row.text(3));
    if (!row.isNull(4)) record.owner = static_cast<uid_t>(row.integer(4));
    record.lastWriteTime = static_cast<std::uint64_t>(row.integer(5));
    if (!row.isNull(6))
        record.access = KeyAccess{static_cast<std::uint32_t>(row.integer(6)), static_cast<std::uint32_t>(row.integer(7)),
                                  static_cast<std::uint32_t>(row.integer(8))};
    return record;
}

// None when no row has this id, for example after the key was deleted; AUTOINCREMENT keeps deleted
// numbers from being reused.
std::optional<KeyRecord> RegistryStore::key(KeyId id) {
    auto query = database_.prepare((std::string("SELECT ") + KEY_COLUMNS + " FROM keys WHERE id=?1").c_str());
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return keyFrom(query);
}

// Looks up a top-level key by its upper-cased name and inserts it when absent, with no owner, no
// access and an empty class, so a hive top is a machine key.
KeyId RegistryStore::hive(const std::wstring& name) {
    auto query = database_.prepare("SELECT id FROM keys WHERE parent IS NULL AND folded=?1");
    query.bindText(1, folded(name));
    if (query.step()) return query.integer(0);
    auto insert = database_.prepare("INSERT INTO keys(parent, name, folded, last_write) VALUES(NULL, ?1, ?2, ?3)");
    insert.bindText(1, utf8(name)).bindText(2, folded(name)).bind(3, static_cast<std::int64_t>(fileTimeNow()));
    insert.run();
    return database_.lastInsertId();
}

std::optional<KeyId> RegistryStore::findSubkey(KeyId parent, const std::wstring& name) {
    auto query = database_.prepare("SELECT id FROM keys WHERE parent=?1 AND folded=?2");
    query.bind(1, parent).bindText(2, folded(name));
    if (!query.step()) return std::nullopt;
    return query.integer(0);
}

KeyId RegistryStore::createSubkey(KeyId parent, const std::wstring& name, const std::wstring& keyClass,
                                  std::optional<uid_t> owner, const std::optional<KeyAccess>& access) {
    KeyId created = 0;
    inTransaction([&] {
        // The INSERT ... SELECT reads the parent row (id=?1) to fill in whatever was not given.
        // coalesce keeps the parent's owner when ?5 is NULL, and the CASE copies all three parent
        // access columns when ?7 is NULL. A missing parent gives the SELECT no row, so nothing is
        // inserted.
        auto insert = database_.prepare(
            "INSERT INTO keys(parent, name, folded, class, owner, last_write, access_system, "
            "access_administrators, access_users) "
            "SELECT ?1, ?2, ?3, ?4, coalesce(?5, owner), ?6, "
            "CASE WHEN ?7 IS NULL THEN access_system ELSE ?7 END, "
            "CASE WHEN ?7 IS NULL THEN access_administrators ELSE ?8 END, "
            "CASE WHEN ?7 IS NULL THEN access_users ELSE ?9 END FROM keys WHERE id=?1");
        insert.bind(1, parent).bindText(2, utf8(name)).bindText(3, folded(name)).bindText(4, utf8(keyClass));
        if (owner)
            insert.bind(5, static_cast<std::int64_t>(*owner));
        else
            insert.bindNull(5);
        insert.bind(6, static_cast<std::int64_t>(fileTimeNow()));
        if (access) {
            insert.bind(7, static_cast<std::int64_t>(access->systemAccount));
            insert.bind(8, static_cast<std::int64_t>(access->administrators));
            insert.bind(9, static_cast<std::int64_t>(access->interactiveUsers));
        } else {
            insert.bindNull(7).bindNull(8).bindNull(9);
        }
        insert.run();
        // This throw happens inside inTransaction, so the enclosing transaction is not committed.
        // A name whose upper-cased form already exists under the parent violates the subkeys index
        // instead.
        if (database_.changes() != 1) throw SqliteError("create key: parent key does not exist");
        created = database_.lastInsertId();
        // The parent gained a subkey, so its last_write moves to now.
        touch(parent);
    });
    return created;
}

// Once a name is missing, id stays empty and the remaining names are skipped; an empty path
// returns top itself.
std::optional<KeyId> RegistryStore::findPath(KeyId top, const std::vector<std::wstring>& path) {
    std::optional<KeyId> id = top;
    for (const std::wstring& name : path)
        if (id) id = findSubkey(*id, name);
    return id;
}

// Reuses existing keys and makes missing ones with an empty class, the parent's owner and the
// parent's access. Each creation is its own transaction unless the caller wraps the whole call in
// inTransaction, as the tree's constructor does.
KeyId RegistryStore::createPath(KeyId top, const std::vector<std::wstring>& path) {
    KeyId id = top;
    for (const std::wstring& name : path) {
        std::optional<KeyId> found = findSubkey(id, name);
        id = found ? *found : createSubkey(id, name, std::wstring());
    }
    return id;
}

bool RegistryStore::hasSubkeys(KeyId id) {
    auto query = database_.prepare("SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
    query.bind(1, id);
    return query.step();
}

// The record is read first so the parent can be touched after the row is gone. Cascading foreign
// keys remove the subkeys and values with it, and a missing id deletes and touches nothing.
void RegistryStore::deleteKey(KeyId id) {
    inTransaction([&] {
        std::optional<KeyRecord> record = key(id);
        auto remove = database_.prepare("DELETE FROM keys WHERE id=?1");
        remove.bind(1, id).run();
        if (record && record->parent) touch(*record->parent);
    });
}

// Each call reruns the query and skips index rows in upper-cased name order, so a key added or
// deleted between calls shifts later positions. Example: subkeys "beta" and "Alpha" sort as ALPHA,
// BETA, so index 0 is Alpha.
std::optional<KeyRecord> RegistryStore::subkeyAt(KeyId parent, DWORD index) {
    auto query = database_.prepare(
        (std::string("SELECT ") + KEY_COLUMNS + " FROM keys WHERE parent=?1 ORDER BY folded LIMIT 1 OFFSET ?2")
            .c_str());
    query.bind(1, parent).bind(2, index);
    if (!query.step()) return std::nullopt;
    return keyFrom(query);
}

// A missing key yields an empty class, time 0 and zero counts. max() over no rows is NULL, which
// coalesce turns into 0; length gives characters for names and class and bytes for the data blob.
KeyInfo RegistryStore::info(KeyId id) {
    KeyInfo info;
    if (std::optional<KeyRecord> record = key(id)) {
        info.keyClass = record->keyClass;
        info.lastWriteTime = record->lastWriteTime;
    }
    auto subkeys = database_.prepare(
        "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(class)), 0) FROM keys WHERE parent=?1");
    subkeys.bind(1, id);
    if (subkeys.step()) {
        info.subKeys = static_cast<DWORD>(subkeys.integer(0));
        info.maxSubKeyLength = static_cast<DWORD>(subkeys.integer(1));
        info.maxClassLength = static_cast<DWORD>(subkeys.integer(2));
    }
    auto values = database_.prepare(
        "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM key_values WHERE key=?1");
    values.bind(1, id);
    if (values.step()) {
        info.values = static_cast<DWORD>(values.integer(0));
        info.maxValueNameLength = static_cast<DWORD>(values.integer(1));
        info.maxValueDataSize = static_cast<DWORD>(values.integer(2));
    }
    return info;
}

// The name returned is the stored one, with its original case, not the form asked for.
std::optional<ValueRecord> RegistryStore::value(KeyId key, const std::wstring& name) {
    auto query = database_.prepare("SELECT name, type, data FROM key_values WHERE key=?1 AND folded=?2");
    query.bind(1, key).bindText(2, folded(name));
    if (!query.step()) return std::nullopt;
    return ValueRecord{utf8ToWide(query.text(0)), static_cast<DWORD>(query.integer(1)), query.blob(2)};
}

void RegistryStore::setValue(KeyId key, const ValueRecord& value) {
    inTransaction([&] {
        // On a conflict of upper-cased names only type and data are replaced, so the row keeps its
        // id (its place in valueAt) and its first name. Example: setting "path" where "Path"
        // exists leaves the name "Path".
        auto upsert = database_.prepare(
            "INSERT INTO key_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
        upsert.bind(1, key).bindText(2, utf8(value.name)).bindText(3, folded(value.name)).bind(4, value.type);
        upsert.bindBlob(5, value.data).run();
        touch(key);
    });
}

bool RegistryStore::deleteValue(KeyId key, const std::wstring& name) {
    bool deleted = false;
    inTransaction([&] {
        auto remove = database_.prepare("DELETE FROM key_values WHERE key=?1 AND folded=?2");
        remove.bind(1, key).bindText(2, folded(name)).run();
        deleted = database_.changes() > 0;
        // The key is touched only when a row went away, so deleting a missing value leaves
        // last_write unchanged.
        if (deleted) touch(key);
    });
    return deleted;
}

std::optional<ValueRecord> RegistryStore::valueAt(KeyId key, DWORD index) {
    auto query =
        database_.prepare("SELECT name, type, data FROM key_values WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
    query.bind(1, key).bind(2, index);
    if (!query.step()) return std::nullopt;
    return ValueRecord{utf8ToWide(query.text(0)), static_cast<DWORD>(query.integer(1)), query.blob(2)};
}

void RegistryStore::touch(KeyId id) {
    auto update = database_.prepare("UPDATE keys SET last_write=?1 WHERE id=?2");
    update.bind(1, static_cast<std::int64_t>(fileTimeNow())).bind(2, id).run();
}

// An inner call just runs work inside the outer transaction, and only the outermost call commits.
// When work throws, the depth is restored and the exception passes on with the transaction object
// leaving scope uncommitted.
void RegistryStore::inTransaction(const std::function<void()>& work) {
    if (transactionDepth_ > 0) {
        work();
        return;
    }
    SqliteTransaction transaction(database_);
    ++transactionDepth_;
    try {
        work();
    } catch (...) {
        --transactionDepth_;
        throw;
    }
    --transactionDepth_;
    transaction.commit();
}

}  // namespace os::daemon
