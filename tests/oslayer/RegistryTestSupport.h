#pragma once
// Helpers for the registry tests: keys opened into owners that close them, and values as byte
// strings.
#include <optional>
#include <string>
#include <utility>

#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Text.h"

namespace registrytest {

// UTF-16LE bytes of a text, with its terminator unless told otherwise.
inline std::string sz(const std::wstring& text, bool terminated = true) {
    return os::toUtf16le(text) + (terminated ? std::string(2, '\0') : std::string());
}

inline os::LONG create(os::HKEY root, const std::wstring& path, os::UniqueRegistryKey& key,
                       os::REGSAM access = os::KEY_ALL_ACCESS, os::DWORD* disposition = nullptr) {
    return os::RegCreateKeyExW(root, path.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE, access, nullptr, key.out(),
                               disposition);
}

inline os::LONG open(os::HKEY root, const std::wstring& path, os::UniqueRegistryKey& key,
                     os::REGSAM access = os::KEY_READ) {
    return os::RegOpenKeyExW(root, path.c_str(), 0, access, key.out());
}

inline os::LONG set(os::HKEY key, const std::wstring& name, os::DWORD type, const std::string& data) {
    return os::RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const os::BYTE*>(data.data()),
                              static_cast<os::DWORD>(data.size()));
}

struct Value {
    os::DWORD type;
    std::string data;
    bool operator==(const Value& other) const { return type == other.type && data == other.data; }
};

// The value, or its error code.
inline std::pair<os::LONG, Value> query(os::HKEY key, const std::wstring& name) {
    os::DWORD type = 0, size = 0;
    os::LONG status = os::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (status != os::ERROR_SUCCESS) return {status, Value{}};
    std::string data(size, '\0');
    status = os::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<os::BYTE*>(data.data()), &size);
    data.resize(size);
    return {status, Value{type, data}};
}

// Writes one value at a path (creating the key); the code of the first failing step.
inline os::LONG write(os::HKEY root, const std::wstring& path, const std::wstring& name, os::DWORD type,
                      const std::string& data, os::REGSAM view = 0) {
    os::UniqueRegistryKey key;
    os::LONG status = create(root, path, key, os::KEY_ALL_ACCESS | view);
    return status != os::ERROR_SUCCESS ? status : set(key.get(), name, type, data);
}

// Reads one value at a path; the code of the first failing step.
inline std::pair<os::LONG, Value> read(os::HKEY root, const std::wstring& path, const std::wstring& name,
                                       os::REGSAM view = 0) {
    os::UniqueRegistryKey key;
    os::LONG status = open(root, path, key, os::KEY_READ | view);
    if (status != os::ERROR_SUCCESS) return {status, Value{}};
    return query(key.get(), name);
}

}  // namespace registrytest
