#include "base/ShortNames.h"

#include <sqlite3.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <set>

#include "base/HostFiles.h"
#include "base/Machine.h"
#include "os/Text.h"

namespace os::detail {

namespace {

constexpr const char* SHORT_NAME_TABLE_FILE = "shortnames.db";
// Processes of the machine that number names at the same moment wait for each other this long.
constexpr int BUSY_TIMEOUT_MILLISECONDS = 10000;

constexpr std::size_t SHORT_BASE_LENGTH = 8;
constexpr std::size_t SHORT_EXTENSION_LENGTH = 3;
constexpr const wchar_t* NUMBER_MARK = L"~";
constexpr unsigned LAST_NUMBER = 999999;  // "X~999999" still fits eight characters
// Characters an 8.3 name may hold besides ASCII letters and digits.
constexpr const wchar_t* SHORT_NAME_PUNCTUATION = L"!#$%&'()-@^_`{}~";
// What a character that no 8.3 name may hold becomes in a short name.
constexpr wchar_t REPLACEMENT_CHARACTER = L'_';

struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

bool isShortNameCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           (c != L'\0' && std::wcschr(SHORT_NAME_PUNCTUATION, c) != nullptr);
}

bool allShortNameCharacters(const std::wstring& text) {
    return std::all_of(text.begin(), text.end(), isShortNameCharacter);
}

struct ShortNameParts {
    std::wstring base;
    std::wstring extension;
};

// Upper case; leading dots, spaces and inner dots dropped; characters no 8.3 name may hold replaced;
// the extension is what follows the last dot, cut to three characters.
ShortNameParts partsOf(const std::wstring& name) {
    std::wstring upper = toUpperUnicode(name);
    upper.erase(0, std::min(upper.find_first_not_of(L'.'), upper.size()));
    auto clean = [](const std::wstring& text) {
        std::wstring out;
        for (wchar_t c : text) {
            if (c == L' ' || c == L'.') continue;
            out += isShortNameCharacter(c) ? c : REPLACEMENT_CHARACTER;
        }
        return out;
    };
    std::size_t dot = upper.rfind(L'.');
    ShortNameParts parts;
    parts.base = clean(upper.substr(0, dot));
    if (dot != std::wstring::npos) parts.extension = clean(upper.substr(dot + 1)).substr(0, SHORT_EXTENSION_LENGTH);
    if (parts.base.empty()) parts.base = std::wstring(1, REPLACEMENT_CHARACTER);
    return parts;
}

// "PROGRA~1"; the base gives way to longer numbers ("PROGR~10").
std::wstring numberedShortName(const ShortNameParts& parts, unsigned number) {
    std::wstring suffix = NUMBER_MARK + std::to_wstring(number);
    std::wstring name = parts.base.substr(0, SHORT_BASE_LENGTH - suffix.size()) + suffix;
    if (!parts.extension.empty()) name += L"." + parts.extension;
    return name;
}

bool execute(sqlite3* database, const char* sql) {
    return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement prepare(sqlite3* database, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) return Statement();
    return Statement(statement);
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_blob(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnBytes(sqlite3_stmt* statement, int column) {
    const void* bytes = sqlite3_column_blob(statement, column);
    int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

// The machine's table; `writable` tells whether this process may number names in it (a process of
// another account may only read it). Null without a machine or when the table cannot be opened.
Database openTable(bool& writable) {
    std::optional<std::string> root = machineRootIfSet();
    if (!root) return Database();
    std::string path = *root + "/" + SHORT_NAME_TABLE_FILE;
    sqlite3* raw = nullptr;
    int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database database(raw);
    if (opened != SQLITE_OK) return Database();
    sqlite3_busy_timeout(database.get(), BUSY_TIMEOUT_MILLISECONDS);
    writable = sqlite3_db_readonly(database.get(), "main") == 0 &&
               execute(database.get(),
                       "CREATE TABLE IF NOT EXISTS short_names ("
                       " folder BLOB NOT NULL, name BLOB NOT NULL, short_name TEXT NOT NULL,"
                       " PRIMARY KEY (folder, name))");
    return database;
}

// Folders inside the machine are kept relative to it, so a machine folder may be moved.
std::string folderKey(const std::string& hostFolder) {
    std::string root = machineRoot() + "/";
    if (hostFolder.compare(0, root.size(), root) == 0) return hostFolder.substr(root.size());
    return hostFolder;
}

std::map<std::string, std::wstring> storedShortNames(sqlite3* database, const std::string& key) {
    std::map<std::string, std::wstring> stored;
    Statement select = prepare(database, "SELECT name, short_name FROM short_names WHERE folder = ?1");
    if (!select) return stored;
    bindText(select.get(), 1, key);
    while (sqlite3_step(select.get()) == SQLITE_ROW)
        stored[columnBytes(select.get(), 0)] = utf8ToWide(columnBytes(select.get(), 1));
    return stored;
}

// With the table's write lock held: forgets the names that are gone (their short names may serve
// again, as on Windows) and numbers the entries that need a short name and have none.
bool numberNewNames(sqlite3* database, const std::string& key, const std::vector<std::string>& entries,
                    std::map<std::string, std::wstring>& names) {
    Statement remove = prepare(database, "DELETE FROM short_names WHERE folder = ?1 AND name = ?2");
    Statement insert = prepare(database, "INSERT INTO short_names (folder, name, short_name) VALUES (?1, ?2, ?3)");
    if (!remove || !insert) return false;
    std::set<std::string> present(entries.begin(), entries.end());
    for (auto it = names.begin(); it != names.end();) {
        if (present.count(it->first) != 0) {
            ++it;
            continue;
        }
        sqlite3_reset(remove.get());
        bindText(remove.get(), 1, key);
        bindText(remove.get(), 2, it->first);
        if (sqlite3_step(remove.get()) != SQLITE_DONE) return false;
        it = names.erase(it);
    }

    std::set<std::wstring> taken;
    for (const auto& entry : names) taken.insert(entry.second);
    for (const std::string& entry : entries) {
        std::wstring wide = utf8ToWide(entry);
        if (isValidShortName(wide)) taken.insert(toUpperUnicode(wide));
    }
    for (const std::string& entry : entries) {
        std::wstring wide = utf8ToWide(entry);
        if (isValidShortName(wide) || names.count(entry) != 0) continue;
        ShortNameParts parts = partsOf(wide);
        for (unsigned number = 1; number <= LAST_NUMBER; ++number) {
            std::wstring candidate = numberedShortName(parts, number);
            if (taken.count(candidate) != 0) continue;
            sqlite3_reset(insert.get());
            bindText(insert.get(), 1, key);
            bindText(insert.get(), 2, entry);
            std::string bytes = wideToUtf8(candidate);
            sqlite3_bind_text(insert.get(), 3, bytes.c_str(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
            taken.insert(candidate);
            names[entry] = candidate;
            break;
        }
    }
    return true;
}

}  // namespace

bool isValidShortName(const std::wstring& name) {
    if (name == L"." || name == L"..") return false;
    std::size_t dot = name.find(L'.');
    std::wstring base = name.substr(0, dot);
    if (base.empty() || base.size() > SHORT_BASE_LENGTH || !allShortNameCharacters(base)) return false;
    if (dot == std::wstring::npos) return true;
    std::wstring extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= SHORT_EXTENSION_LENGTH && allShortNameCharacters(extension);
}

std::map<std::string, std::wstring> shortNamesIn(const std::string& hostFolder) {
    bool writable = false;
    Database database = openTable(writable);
    if (!database) return {};
    const std::string key = folderKey(hostFolder);
    writable = writable && execute(database.get(), "BEGIN IMMEDIATE");
    std::map<std::string, std::wstring> names = storedShortNames(database.get(), key);
    std::vector<std::string> entries = folderEntries(hostFolder);
    if (!writable) {
        // A process that may not change the table (another account's) sees the short names it
        // holds for the names that still exist, and numbers none.
        std::set<std::string> present(entries.begin(), entries.end());
        for (auto it = names.begin(); it != names.end();)
            it = present.count(it->first) != 0 ? std::next(it) : names.erase(it);
        return names;
    }
    if (numberNewNames(database.get(), key, entries, names) && execute(database.get(), "COMMIT")) return names;
    execute(database.get(), "ROLLBACK");
    return {};
}

std::string entryWithShortName(const std::string& hostFolder, const std::wstring& shortName) {
    for (const auto& entry : shortNamesIn(hostFolder))
        if (equalsNoCase(entry.second, shortName)) return entry.first;
    return std::string();
}

}  // namespace os::detail
