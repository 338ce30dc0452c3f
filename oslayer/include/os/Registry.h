#pragma once
// The registry: keys and values shared by every process of the machine, kept by the machine's
// daemon. Names of keys and values compare without regard to case and keep the case they were
// created with; value data is stored byte for byte with its type (string data is UTF-16LE, as on
// Windows, with whatever terminators the writer gave). Each function returns its Win32 error code
// (0 for success) and leaves the thread's last error alone, as the registry functions of Windows do.
//
// Every program of the system is a 32-bit program: on a 64-bit machine a key opened without a view
// flag is in the 32-bit view, where HKEY_LOCAL_MACHINE\SOFTWARE shows SOFTWARE\Wow6432Node.
// Access follows the caller's account: users read HKEY_LOCAL_MACHINE and write only their own
// HKEY_CURRENT_USER; the system account and administrators may do everything.
#include <cstdint>

#include "os/Types.h"
#include "os/UniqueHandle.h"

namespace os {

// A key handle: a predefined root or a key opened by this process.
struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

using REGSAM = DWORD;

// Access rights of a key.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Options of RegCreateKeyExW; only non-volatile keys are kept.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
// Dispositions of RegCreateKeyExW.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key name (one component) and value name, in characters.
constexpr DWORD MAX_KEY_NAME_LENGTH = 255;
constexpr DWORD MAX_VALUE_NAME_LENGTH = 16383;
// Largest value data the registry keeps, in bytes.
constexpr DWORD MAX_VALUE_DATA_SIZE = 1024 * 1024;

struct SECURITY_ATTRIBUTES;

// A null or empty subkey opens another handle to `key` itself. Errors: 2 (no such key), 5 (the
// account may not have the access asked for), 6 (bad handle), 87, 161 (empty name component).
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result);
// Opens the key, creating it and any missing key above it; `disposition` (may be null) tells which.
// A key made new keeps the security descriptor of `security` (Security.h), and the keys made below
// it later take it over: what it allows an account replaces what the key's place would allow (5 for
// the rest). Without one a new key takes over its parent's. An existing key keeps its own. A
// descriptor the layer did not make fails with 87.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                     SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// A key that could not be opened is null. A predefined root key may be held too: closing it does
// nothing.
using UniqueRegistryKey = UniqueHandle<NullableHandleTraits<HKEY, RegCloseKey>>;

// Every write is committed when its function returns; flushing has nothing left to do.
LONG RegFlushKey(HKEY key);

// A null `data` with a non-null `size` asks for the size; a buffer too small gives 234
// (ERROR_MORE_DATA) and the size needed. A missing value gives 2.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes a key that has no subkeys (5 when it has some); RegDeleteKeyW works in the 32-bit view,
// RegDeleteKeyExW in the view its `desired` flag names.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LONG RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);

// Subkeys enumerate in order of their upper-case names, values in the order they were created;
// past the end both give 259 (ERROR_NO_MORE_ITEMS). Name counts are in characters, in with room for
// the terminator, out without it; a name or data buffer too small gives 234.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* size);
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptorSize, FILETIME* lastWriteTime);

}  // namespace os
