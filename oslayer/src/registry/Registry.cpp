/*
 * Implements the Windows registry functions by sending each call to the daemon as a request. Keys
 * this process opens sit in the handle table as RegistryKey objects holding the daemon's key
 * number and granted rights; predefined roots are recognised by handle value alone. Each function
 * checks its arguments locally, then inside withDaemon, send turns the handle into a KeyReference
 * and exchanges the request, and copyName and deliverData copy reply fields out.
 */
#include "os/Registry.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/AccessDescriptor.h"
#include "base/DaemonClient.h"
#include "base/HandleTable.h"
#include "os/Errors.h"
#include "os/FileTime.h"
#include "protocol/RegistryRequests.h"

namespace os {

namespace {

using protocol::KeyReference;

constexpr REGSAM VIEW_FLAGS = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
// Predefined keys are the handle values 0x80000000 to 0x800000FF.
constexpr std::uintptr_t PREDEFINED_MASK = ~static_cast<std::uintptr_t>(0xFF);
constexpr std::uintptr_t PREDEFINED_BASE = 0x80000000u;

// A key this process opened: the daemon's number for it and the rights it was opened with.
class RegistryKey : public detail::KernelObject {
public:
    // Both fields come from the daemon's reply, its id and grantedRights, and never change; every
    // request about this key carries them in its KeyReference.
    RegistryKey(std::int64_t id, REGSAM rights) : id(id), rights(rights) {}
    const std::int64_t id;
    const REGSAM rights;
};

// Example: 0x80000002 masked keeps 0x80000000 and counts as predefined, while 0x80000100 keeps
// 0x80000100 and does not.
bool isPredefined(HKEY key) { return (reinterpret_cast<std::uintptr_t>(key) & PREDEFINED_MASK) == PREDEFINED_BASE; }

HANDLE asHandle(HKEY key) { return reinterpret_cast<HANDLE>(key); }

std::shared_ptr<RegistryKey> openedKey(HKEY key) {
    // Null both for a handle the table does not hold and for one holding another kind of object,
    // since the cast fails for anything but a RegistryKey.
    return std::dynamic_pointer_cast<RegistryKey>(detail::findHandle(asHandle(key)));
}

// The reference a request makes to a key: the predefined root, or the opened key's number and
// rights. False for a handle that is no key.
bool referTo(HKEY key, KeyReference& reference) {
    // A predefined root goes as its handle value in the first field with number and rights 0; an
    // opened key has 0 there and its number and rights instead.
    if (isPredefined(key)) {
        reference = KeyReference{static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(key)), 0, 0};
        return true;
    }
    std::shared_ptr<RegistryKey> opened = openedKey(key);
    if (!opened) return false;
    reference = KeyReference{0, opened->id, opened->rights};
    return true;
}

// A null name becomes empty text, so a null subkey or value name is sent as the empty name.
std::wstring textOf(LPCWSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// The programs of the system are 32-bit: without a view flag they see the 32-bit view.
REGSAM withView(REGSAM desired) { return (desired & VIEW_FLAGS) != 0 ? desired : desired | KEY_WOW64_32KEY; }

// Runs `exchange`, which talks to the daemon. The registry functions of Windows never throw: a
// daemon that cannot be reached is an I/O failure of the registry.
template <class Exchange>
LONG withDaemon(Exchange exchange) {
    // The exchange's status becomes the LONG result; ERROR_REGISTRY_IO_FAILED is returned when the
    // daemon cannot be reached.
    return static_cast<LONG>(detail::exchangeWithDaemon(ERROR_REGISTRY_IO_FAILED, exchange));
}

// Sends a request about `key`, which `request` has all other fields of, and reads its reply.
template <class Request, class... Reply>
DWORD send(HKEY key, Request request, Reply&... reply) {
    // An unknown or non-key handle fails here, before the daemon is asked; `request` is a copy, so
    // the caller's object is left unchanged.
    if (!referTo(key, request.key)) return ERROR_INVALID_HANDLE;
    return detail::callDaemon(detail::DaemonClient::instance(), std::move(request), reply...);
}

// Copies a name with its terminator into a buffer of `*length` characters and sets `*length` to
// the name's length; 234 when it does not fit.
DWORD copyName(const std::wstring& name, LPWSTR buffer, DWORD* length) {
    // Example: "Run" needs 4 characters; with *length 4 it is written with its terminator and
    // *length becomes 3, while with *length 3 the result is ERROR_MORE_DATA and *length stays 3.
    if (name.size() + 1 > *length) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = L'\0';
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Hands value data to a caller as RegQueryValueExW does: a size query without a buffer, 234 with
// the size when the buffer is too small.
DWORD deliverData(const std::string& data, BYTE* buffer, DWORD* size) {
    // Without a size pointer nothing is copied or reported; the callers refuse a buffer without a
    // size beforehand.
    if (size == nullptr) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(data.size());
    if (buffer != nullptr) {
        // Example: 10 bytes of data and *size 8 give ERROR_MORE_DATA with *size 10 and nothing
        // copied. A null buffer skips this and only reports the size.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(buffer, data.data(), data.size());
    }
    *size = needed;
    return ERROR_SUCCESS;
}

void setFileTime(FILETIME* time, std::uint64_t ticks) {
    if (time != nullptr) *time = fileTimeOfTicks(ticks);
}

// A handle for a key the daemon opened.
HKEY newKeyHandle(std::int64_t id, REGSAM rights) {
    return reinterpret_cast<HKEY>(detail::insertHandle(std::make_shared<RegistryKey>(id, rights)));
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result) {
    // The result is cleared before any later check, so every failure past this point leaves the
    // caller a null key.
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options != 0) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        protocol::RegOpenKeyRequest::Reply opened;
        DWORD status = send(key, protocol::RegOpenKeyRequest{{}, textOf(subKey), withView(desired)}, opened);
        if (status != ERROR_SUCCESS) return status;
        *result = newKeyHandle(opened.id, opened.grantedRights);
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR keyClass, DWORD options, REGSAM desired,
                     SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition) {
    // Unlike opening, creating needs a subkey name, and only REG_OPTION_NON_VOLATILE is accepted
    // as options.
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
    std::optional<detail::AccessDescriptor> descriptor;
    // Security attributes that cannot become a descriptor refuse the call; with none, `descriptor`
    // stays empty and the request carries no access fields.
    if (detail::descriptorOfAttributes(security, descriptor) != ERROR_SUCCESS) return ERROR_INVALID_PARAMETER;
    protocol::RegCreateKeyRequest request{{}, subKey, textOf(keyClass), withView(desired)};
    if (descriptor) {
        request.hasAccess = 1;
        request.accessSystem = descriptor->systemAccount;
        request.accessAdministrators = descriptor->administrators;
        request.accessUsers = descriptor->interactiveUsers;
    }
    return withDaemon([&]() -> DWORD {
        protocol::RegCreateKeyRequest::Reply created;
        DWORD status = send(key, request, created);
        if (status != ERROR_SUCCESS) return status;
        if (disposition != nullptr) *disposition = created.disposition;
        *result = newKeyHandle(created.id, created.grantedRights);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    // Predefined roots are never in the table, so closing one succeeds without doing anything.
    if (isPredefined(key)) return ERROR_SUCCESS;
    // The key check comes first, so a handle of another kind is refused rather than removed. The
    // daemon is not told; only the local handle goes.
    if (!openedKey(key) || !detail::removeHandle(asHandle(key))) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

// Sends nothing: a flush only checks that the handle is a predefined root or an opened key.
LONG RegFlushKey(HKEY key) { return isPredefined(key) || openedKey(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        protocol::ValueData value;
        DWORD status = send(key, protocol::RegQueryValueRequest{{}, textOf(valueName)}, value);
        if (status != ERROR_SUCCESS) return status;
        // The type is set before the data is delivered, so it is reported even when the buffer
        // turns out too small.
        if (type != nullptr) *type = value.type;
        return deliverData(value.data, data, size);
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // Checked before the daemon is contacted. Null data with a nonzero size, or more than
    // MAX_VALUE_DATA_SIZE, is refused; size 0 sends empty data even when data is null.
    if ((data == nullptr && size != 0) || size > MAX_VALUE_DATA_SIZE) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        std::string bytes = size != 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
        return send(key, protocol::RegSetValueRequest{{}, textOf(valueName), {type, std::move(bytes)}});
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return withDaemon([&]() -> DWORD {
        return send(key, protocol::RegDeleteValueRequest{{}, textOf(valueName)});
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

LONG RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD) {
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        // Only the view bits of `desired` are sent. No view bits, as from RegDeleteKeyW, give
        // KEY_WOW64_32KEY.
        return send(key, protocol::RegDeleteKeyRequest{{}, subKey, withView(desired & VIEW_FLAGS)});
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime) {
    if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
        (keyClass != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        protocol::RegEnumKeyRequest::Reply subkey;
        DWORD status = send(key, protocol::RegEnumKeyRequest{{}, index}, subkey);
        if (status != ERROR_SUCCESS) return status;
        // The name is copied first, then the class; when the class does not fit, the name is
        // already written. The time is set only when both copies succeed.
        status = copyName(subkey.name, name, nameLength);
        if (status == ERROR_SUCCESS && keyClass != nullptr) status = copyName(subkey.keyClass, keyClass, classLength);
        if (status == ERROR_SUCCESS) setFileTime(lastWriteTime, subkey.lastWriteTime);
        return status;
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* size) {
    if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr ||
        (data != nullptr && size == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        protocol::RegEnumValueRequest::Reply value;
        DWORD status = send(key, protocol::RegEnumValueRequest{{}, index}, value);
        if (status != ERROR_SUCCESS) return status;
        // Type and data are filled only after the name fits; a too-small data buffer still leaves
        // the name and type written.
        status = copyName(value.name, valueName, valueNameLength);
        if (status != ERROR_SUCCESS) return status;
        if (type != nullptr) *type = value.value.type;
        return deliverData(value.value.data, data, size);
    });
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptorSize, FILETIME* lastWriteTime) {
    if (reserved != nullptr || (keyClass != nullptr && classLength == nullptr)) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        protocol::RegQueryInfoKeyRequest::Reply info;
        DWORD status = send(key, protocol::RegQueryInfoKeyRequest{}, info);
        if (status != ERROR_SUCCESS) return status;
        // With a class buffer the class is copied and its length set; with only a length pointer,
        // the length without terminator is reported, e.g. 5 for a five-character class.
        if (keyClass != nullptr) {
            status = copyName(info.keyClass, keyClass, classLength);
            if (status != ERROR_SUCCESS) return status;
        } else if (classLength != nullptr) {
            *classLength = static_cast<DWORD>(info.keyClass.size());
        }
        // Each pair is an output pointer and the reply field it receives; null pointers are
        // skipped, and maxValueLength takes the reply's maxValueDataSize.
        const std::pair<DWORD*, DWORD> outputs[] = {
            {subKeys, info.subKeys}, {maxSubKeyLength, info.maxSubKeyLength}, {maxClassLength, info.maxClassLength},
            {values, info.values},   {maxValueNameLength, info.maxValueNameLength},
            {maxValueLength, info.maxValueDataSize}};
        for (const auto& [output, count] : outputs)
            if (output != nullptr) *output = count;
        // Keys carry no security descriptors here: access follows the owner of the hive.
        if (securityDescriptorSize != nullptr) *securityDescriptorSize = 0;
        setFileTime(lastWriteTime, info.lastWriteTime);
        return ERROR_SUCCESS;
    });
}

}  // namespace os
