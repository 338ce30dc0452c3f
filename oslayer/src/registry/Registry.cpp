#include "os/Registry.h"

#include <algorithm>
#include <cstring>

#include "base/DaemonClient.h"
#include "base/HandleTable.h"
#include "os/Errors.h"

namespace os {

namespace {

using protocol::MessageReader;
using protocol::MessageWriter;
using protocol::RequestKind;

constexpr REGSAM VIEW_FLAGS = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
// Predefined keys are the handle values 0x80000000 to 0x800000FF.
constexpr std::uintptr_t PREDEFINED_MASK = ~static_cast<std::uintptr_t>(0xFF);
constexpr std::uintptr_t PREDEFINED_BASE = 0x80000000u;

// A key this process opened: the daemon's number for it and the rights it was opened with.
class RegistryKey : public detail::KernelObject {
public:
    RegistryKey(std::int64_t id, REGSAM rights) : id(id), rights(rights) {}
    const std::int64_t id;
    const REGSAM rights;
};

bool isPredefined(HKEY key) { return (reinterpret_cast<std::uintptr_t>(key) & PREDEFINED_MASK) == PREDEFINED_BASE; }

HANDLE asHandle(HKEY key) { return reinterpret_cast<HANDLE>(key); }

std::shared_ptr<RegistryKey> openedKey(HKEY key) {
    return std::dynamic_pointer_cast<RegistryKey>(detail::findHandle(asHandle(key)));
}

// Writes the request's key reference: the predefined root, or the opened key's number and rights.
// False for a handle that is no key.
bool writeKey(MessageWriter& request, HKEY key) {
    if (isPredefined(key)) {
        request.u32(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(key))).i64(0).u32(0);
        return true;
    }
    std::shared_ptr<RegistryKey> opened = openedKey(key);
    if (!opened) return false;
    request.u32(0).i64(opened->id).u32(opened->rights);
    return true;
}

std::wstring textOf(LPCWSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// The programs of the system are 32-bit: without a view flag they see the 32-bit view.
REGSAM withView(REGSAM desired) { return (desired & VIEW_FLAGS) != 0 ? desired : desired | KEY_WOW64_32KEY; }

// Runs `exchange`, which talks to the daemon. The registry functions of Windows never throw: a
// daemon that cannot be reached is an I/O failure of the registry.
template <class Exchange>
LONG withDaemon(Exchange exchange) {
    return static_cast<LONG>(detail::exchangeWithDaemon(ERROR_REGISTRY_IO_FAILED, exchange));
}

DWORD send(const MessageWriter& request, MessageReader& reply) {
    return detail::DaemonClient::instance().call(request, reply);
}

// Copies a name with its terminator into a buffer of `*length` characters and sets `*length` to
// the name's length; 234 when it does not fit.
DWORD copyName(const std::wstring& name, LPWSTR buffer, DWORD* length) {
    if (name.size() + 1 > *length) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = L'\0';
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Hands value data to a caller as RegQueryValueExW does: a size query without a buffer, 234 with
// the size when the buffer is too small.
DWORD deliverData(const std::string& data, BYTE* buffer, DWORD* size) {
    if (size == nullptr) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(data.size());
    if (buffer != nullptr) {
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
    if (time == nullptr) return;
    time->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// A handle for a key the daemon opened.
HKEY newKeyHandle(std::int64_t id, REGSAM rights) {
    return reinterpret_cast<HKEY>(detail::insertHandle(std::make_shared<RegistryKey>(id, rights)));
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options != 0) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegOpenKey);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        request.text(textOf(subKey)).u32(withView(desired));
        MessageReader reply("");
        DWORD status = send(request, reply);
        if (status != ERROR_SUCCESS) return status;
        std::int64_t id = reply.i64();
        REGSAM rights = reply.u32();
        *result = newKeyHandle(id, rights);
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR keyClass, DWORD options, REGSAM desired,
                     SECURITY_ATTRIBUTES*, HKEY* result, DWORD* disposition) {
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options != REG_OPTION_NON_VOLATILE) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegCreateKey);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        request.text(subKey).text(textOf(keyClass)).u32(withView(desired));
        MessageReader reply("");
        DWORD status = send(request, reply);
        if (status != ERROR_SUCCESS) return status;
        std::int64_t id = reply.i64();
        REGSAM rights = reply.u32();
        DWORD how = reply.u32();
        if (disposition != nullptr) *disposition = how;
        *result = newKeyHandle(id, rights);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    if (isPredefined(key)) return ERROR_SUCCESS;
    if (!openedKey(key) || !detail::removeHandle(asHandle(key))) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) { return isPredefined(key) || openedKey(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegQueryValue);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        request.text(textOf(valueName));
        MessageReader reply("");
        DWORD status = send(request, reply);
        if (status != ERROR_SUCCESS) return status;
        DWORD valueType = reply.u32();
        std::string bytes = reply.bytes();
        if (type != nullptr) *type = valueType;
        return deliverData(bytes, data, size);
    });
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if ((data == nullptr && size != 0) || size > MAX_VALUE_DATA_SIZE) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegSetValue);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        std::string bytes = size != 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
        request.text(textOf(valueName)).u32(type).bytes(bytes);
        MessageReader reply("");
        return send(request, reply);
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegDeleteValue);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        request.text(textOf(valueName));
        MessageReader reply("");
        return send(request, reply);
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

LONG RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD) {
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegDeleteKey);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        request.text(subKey).u32(withView(desired & VIEW_FLAGS));
        MessageReader reply("");
        return send(request, reply);
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime) {
    if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
        (keyClass != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegEnumKey);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        request.u32(index);
        MessageReader reply("");
        DWORD status = send(request, reply);
        if (status != ERROR_SUCCESS) return status;
        std::wstring subkeyName = reply.text();
        std::wstring subkeyClass = reply.text();
        std::uint64_t written = reply.u64();
        status = copyName(subkeyName, name, nameLength);
        if (status == ERROR_SUCCESS && keyClass != nullptr) status = copyName(subkeyClass, keyClass, classLength);
        if (status == ERROR_SUCCESS) setFileTime(lastWriteTime, written);
        return status;
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* size) {
    if (valueName == nullptr || valueNameLength == nullptr || reserved != nullptr ||
        (data != nullptr && size == nullptr))
        return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegEnumValue);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        request.u32(index);
        MessageReader reply("");
        DWORD status = send(request, reply);
        if (status != ERROR_SUCCESS) return status;
        std::wstring name = reply.text();
        DWORD valueType = reply.u32();
        std::string bytes = reply.bytes();
        status = copyName(name, valueName, valueNameLength);
        if (status != ERROR_SUCCESS) return status;
        if (type != nullptr) *type = valueType;
        return deliverData(bytes, data, size);
    });
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptorSize, FILETIME* lastWriteTime) {
    if (reserved != nullptr || (keyClass != nullptr && classLength == nullptr)) return ERROR_INVALID_PARAMETER;
    return withDaemon([&]() -> DWORD {
        MessageWriter request(RequestKind::RegQueryInfoKey);
        if (!writeKey(request, key)) return ERROR_INVALID_HANDLE;
        MessageReader reply("");
        DWORD status = send(request, reply);
        if (status != ERROR_SUCCESS) return status;
        std::wstring ownClass = reply.text();
        DWORD counts[6];
        for (DWORD& count : counts) count = reply.u32();
        std::uint64_t written = reply.u64();
        if (keyClass != nullptr) {
            status = copyName(ownClass, keyClass, classLength);
            if (status != ERROR_SUCCESS) return status;
        } else if (classLength != nullptr) {
            *classLength = static_cast<DWORD>(ownClass.size());
        }
        DWORD* outputs[] = {subKeys, maxSubKeyLength, maxClassLength, values, maxValueNameLength, maxValueLength};
        for (std::size_t i = 0; i < 6; ++i)
            if (outputs[i] != nullptr) *outputs[i] = counts[i];
        // Keys carry no security descriptors here: access follows the owner of the hive.
        if (securityDescriptorSize != nullptr) *securityDescriptorSize = 0;
        setFileTime(lastWriteTime, written);
        return ERROR_SUCCESS;
    });
}

}  // namespace os
