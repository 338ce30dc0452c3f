/*
 * Reads and writes the service records kept as registry keys below the Services path of the
 * machine hive, converting between registry value bytes and ServiceConfig fields. Each operation
 * runs inside the handler's withStore, and write also puts all of a record's values in one store
 * transaction. Numbers are stored as four little-endian bytes and texts as UTF-16LE with a
 * two-byte terminator. The readers treat missing or wrongly typed values as absent and fall back
 * to defaults, and load skips keys it cannot use instead of failing.
 */
#include "ServiceRegistry.h"

#include <optional>

#include "os/ByteOrder.h"
#include "os/Registry.h"
#include "os/Text.h"

namespace os::daemon {

namespace {

const std::wstring MACHINE_HIVE = L"HKEY_LOCAL_MACHINE";
const std::vector<std::wstring> SERVICES_PATH = {L"SYSTEM", L"CurrentControlSet", L"Services"};
const std::vector<std::wstring> CONTROL_PATH = {L"SYSTEM", L"CurrentControlSet", L"Control"};

const std::wstring VALUE_TYPE = L"Type";
const std::wstring VALUE_START = L"Start";
const std::wstring VALUE_ERROR_CONTROL = L"ErrorControl";
const std::wstring VALUE_IMAGE_PATH = L"ImagePath";
const std::wstring VALUE_DISPLAY_NAME = L"DisplayName";
const std::wstring VALUE_DEPENDENCIES = L"DependOnService";
const std::wstring VALUE_ACCOUNT = L"ObjectName";
const std::wstring VALUE_DESCRIPTION = L"Description";
const std::wstring VALUE_DELETE_FLAG = L"DeleteFlag";
const std::wstring VALUE_PIPE_TIMEOUT = L"ServicesPipeTimeout";

constexpr DWORD DEFAULT_PIPE_TIMEOUT_MS = 30000;

// Every operation below looks its service up under this key; it yields a KeyId directly, where
// pipeTimeoutMs's findPath yields an optional.
KeyId servicesKey(RegistryStore& store) { return store.createPath(store.hive(MACHINE_HIVE), SERVICES_PATH); }

// REG_DWORD data is four bytes, least significant first: 2 becomes 02 00 00 00.
std::string dwordData(DWORD value) { return littleEndianBytes(value); }

// REG_SZ data is the text in UTF-16LE plus one two-byte null terminator, so "AB" gives six bytes.
std::string textData(const std::wstring& text) { return toUtf16le(text) + std::string(2, '\0'); }

// REG_MULTI_SZ data gives each text its own terminator, then one more terminator that ends the
// list: {"A","B"} gives A\0B\0\0 in UTF-16 units, ten bytes.
std::string listData(const std::vector<std::wstring>& texts) {
    std::string data;
    for (const std::wstring& text : texts) data += textData(text);
    return data + std::string(2, '\0');
}

// Anything but a four-byte REG_DWORD counts as absent, so callers' value_or defaults also cover
// wrongly typed values.
std::optional<DWORD> readDword(RegistryStore& store, KeyId key, const std::wstring& name) {
    std::optional<ValueRecord> value = store.value(key, name);
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    return loadLittleEndian<DWORD>(value->data.data());
}

// The texts of a string or list value, each up to its terminator.
std::vector<std::wstring> readTexts(RegistryStore& store, KeyId key, const std::wstring& name) {
    std::vector<std::wstring> texts;
    std::optional<ValueRecord> value = store.value(key, name);
    // An REG_EXPAND_SZ value comes back as stored; nothing here expands its variables.
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ && value->type != REG_MULTI_SZ)) return texts;
    std::wstring all = fromUtf16le(value->data.data(), value->data.size());
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find(L'\0', start);
        // An empty text ends the list. For REG_MULTI_SZ this is the final terminator; a string
        // value that starts with a terminator yields no texts, so readText returns empty.
        if (end == start) break;
        // Data with no terminator keeps the rest as its last text.
        texts.push_back(all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        // A string value gives at most its first text; only REG_MULTI_SZ goes on past a
        // terminator.
        if (end == std::wstring::npos || value->type != REG_MULTI_SZ) break;
        start = end + 1;
    }
    return texts;
}

std::wstring readText(RegistryStore& store, KeyId key, const std::wstring& name) {
    std::vector<std::wstring> texts = readTexts(store, key, name);
    return texts.empty() ? std::wstring() : texts.front();
}

// Empty texts and lists are deleted rather than stored empty; reading the absent value back gives
// the same empty result.
void setOrDelete(RegistryStore& store, KeyId key, const std::wstring& name, DWORD type, const std::string& data,
                 bool present) {
    if (present)
        store.setValue(key, ValueRecord{name, type, data});
    else
        store.deleteValue(key, name);
}

}  // namespace

std::vector<StoredService> ServiceRegistry::load() {
    std::vector<StoredService> services;
    registry_.withStore([&](RegistryStore& store) {
        KeyId parent = servicesKey(store);
        for (DWORD index = 0;; ++index) {
            std::optional<KeyRecord> key = store.subkeyAt(parent, index);
            if (!key) break;
            std::optional<DWORD> type = readDword(store, key->id, VALUE_TYPE);
            std::optional<DWORD> start = readDword(store, key->id, VALUE_START);
            // A key with a missing or malformed Type or Start, a type isKeptType refuses, or a
            // Start above SERVICE_DISABLED is skipped, not treated as an error.
            if (!type || !isKeptType(*type) || !start || *start > SERVICE_DISABLED) continue;
            StoredService service;
            service.config.name = key->name;
            service.config.type = *type;
            service.config.startType = *start;
            // ErrorControl defaults to normal and DisplayName to the key's name, so a key holding
            // only Type and Start still loads.
            service.config.errorControl = readDword(store, key->id, VALUE_ERROR_CONTROL).value_or(SERVICE_ERROR_NORMAL);
            service.config.imagePath = readText(store, key->id, VALUE_IMAGE_PATH);
            service.config.displayName = readText(store, key->id, VALUE_DISPLAY_NAME);
            if (service.config.displayName.empty()) service.config.displayName = key->name;
            service.config.dependencies = readTexts(store, key->id, VALUE_DEPENDENCIES);
            service.config.description = readText(store, key->id, VALUE_DESCRIPTION);
            // Any nonzero DeleteFlag counts as marked.
            service.markedForDelete = readDword(store, key->id, VALUE_DELETE_FLAG).value_or(0) != 0;
            services.push_back(std::move(service));
        }
    });
    return services;
}

void ServiceRegistry::write(const ServiceConfig& config) {
    registry_.withStore([&](RegistryStore& store) {
        store.inTransaction([&] {
            KeyId parent = servicesKey(store);
            std::optional<KeyId> found = store.findSubkey(parent, config.name);
            KeyId key = found ? *found : store.createSubkey(parent, config.name, std::wstring());
            store.setValue(key, ValueRecord{VALUE_TYPE, REG_DWORD, dwordData(config.type)});
            store.setValue(key, ValueRecord{VALUE_START, REG_DWORD, dwordData(config.startType)});
            store.setValue(key, ValueRecord{VALUE_ERROR_CONTROL, REG_DWORD, dwordData(config.errorControl)});
            store.setValue(key, ValueRecord{VALUE_IMAGE_PATH, REG_EXPAND_SZ, textData(config.imagePath)});
            store.setValue(key, ValueRecord{VALUE_DISPLAY_NAME, REG_SZ, textData(config.displayName)});
            setOrDelete(store, key, VALUE_DEPENDENCIES, REG_MULTI_SZ, listData(config.dependencies),
                        !config.dependencies.empty());
            // Drivers get no ObjectName; every other type is written as running under
            // LOCAL_SYSTEM.
            setOrDelete(store, key, VALUE_ACCOUNT, REG_SZ, textData(LOCAL_SYSTEM), !config.isDriver());
            setOrDelete(store, key, VALUE_DESCRIPTION, REG_SZ, textData(config.description),
                        !config.description.empty());
            // Writing a record clears DeleteFlag, so a record written over one marked for deletion
            // is no longer marked.
            store.deleteValue(key, VALUE_DELETE_FLAG);
        });
    });
}

// Does nothing when the service has no key. An empty description deletes the value.
void ServiceRegistry::writeDescription(const std::wstring& name, const std::wstring& description) {
    registry_.withStore([&](RegistryStore& store) {
        if (std::optional<KeyId> key = store.findSubkey(servicesKey(store), name))
            setOrDelete(store, *key, VALUE_DESCRIPTION, REG_SZ, textData(description), !description.empty());
    });
}

// Does nothing when the service has no key.
void ServiceRegistry::markForDelete(const std::wstring& name) {
    registry_.withStore([&](RegistryStore& store) {
        if (std::optional<KeyId> key = store.findSubkey(servicesKey(store), name))
            store.setValue(*key, ValueRecord{VALUE_DELETE_FLAG, REG_DWORD, dwordData(1)});
    });
}

void ServiceRegistry::remove(const std::wstring& name) {
    registry_.withStore([&](RegistryStore& store) {
        if (std::optional<KeyId> key = store.findSubkey(servicesKey(store), name)) store.deleteKey(*key);
    });
}

DWORD ServiceRegistry::pipeTimeoutMs() {
    std::optional<DWORD> timeout;
    registry_.withStore([&](RegistryStore& store) {
        // Looking the timeout up never creates the Control path. With no path, or with a value
        // that is not a four-byte DWORD, the 30000 ms default applies.
        if (std::optional<KeyId> key = store.findPath(store.hive(MACHINE_HIVE), CONTROL_PATH))
            timeout = readDword(store, *key, VALUE_PIPE_TIMEOUT);
    });
    return timeout.value_or(DEFAULT_PIPE_TIMEOUT_MS);
}

}  // namespace os::daemon
