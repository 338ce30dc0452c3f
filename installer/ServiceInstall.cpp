// Creating one service or driver: its record, its description and its name prefix.
#include <string>

#include "ManagerConnection.h"
#include "ServiceControl.h"
#include "os/ConsoleOutput.h"
#include "os/Errors.h"
#include "os/FilesByPath.h"
#include "os/Registry.h"
#include "os/System.h"
#include "os/Text.h"

namespace {

// Agent parameters longer than this are refused.
constexpr std::size_t MAX_PARAMETERS_LENGTH = 128;
// The absolute program path fits MAX_PATH with its terminator.
constexpr os::DWORD ABSOLUTE_PATH_CAPACITY = os::MAX_PATH;
// Service names longer than this are refused by setNamePrefixValue before the key path is built.
constexpr std::size_t MAX_SERVICE_NAME_FOR_KEY = 130;
// The registry value's data buffer, with its terminator.
constexpr std::size_t VALUE_DATA_CAPACITY = 520;
// Each service's key lies under this path in HKEY_LOCAL_MACHINE; setNamePrefixValue appends the
// service name and PARAMETERS_SUBKEY, so a service named KWZTPNAgent gets
// SYSTEM\CurrentControlSet\Services\KWZTPNAgent\Parameters.
const std::wstring SERVICES_KEY = L"SYSTEM\\CurrentControlSet\\Services\\";
const std::wstring PARAMETERS_SUBKEY = L"\\Parameters";
constexpr const wchar_t* NAME_PREFIX_VALUE = L"NamePrefix";

// The system's text for `code` (in the system's default language) as the one insert of `format`.
void printWithSystemText(const wchar_t* format, os::DWORD code) {
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call allocate the text and store its address
    // through the buffer argument, which is why &text is cast to the buffer type; that buffer is
    // released with LocalFree below.
    os::DWORD length = os::FormatMessageW(
        os::FORMAT_MESSAGE_FROM_SYSTEM | os::FORMAT_MESSAGE_ALLOCATE_BUFFER | os::FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, os::LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A zero length means no text was produced, so an empty insert is printed rather than an unset
    // pointer.
    os::wprintf(format, length != 0 ? text : L"");
    if (text != nullptr) os::LocalFree(text);
}

// The line for a failed create.
void printCreateError(os::DWORD code) {
    // Known create failures get a fixed line; any other code is printed as a number, and the
    // caller then prints the system text for it.
    switch (code) {
        case os::ERROR_ACCESS_DENIED:
            os::wprintf(L"\r\nCreateService ERROR: Access denied\r\n");
            break;
        case os::ERROR_INVALID_HANDLE:
            os::wprintf(L"\r\nCreateService ERROR: Invalid handle\r\n");
            break;
        case os::ERROR_DUP_NAME:
            os::wprintf(L"\r\nCreateService ERROR: Duplicate name\r\n");
            break;
        case os::ERROR_INVALID_PARAMETER:
            os::wprintf(L"\r\nCreateService ERROR: Invalid parameter\r\n");
            break;
        case os::ERROR_INVALID_NAME:
            os::wprintf(L"\r\nCreateService ERROR: Invalid name\r\n");
            break;
        case os::ERROR_INVALID_SERVICE_ACCOUNT:
        case os::ERROR_SERVICE_EXISTS:
            os::wprintf(L"\r\nCreateService ERROR: Invalid service account\r\n");
            break;
        case os::ERROR_CIRCULAR_DEPENDENCY:
            os::wprintf(L"\r\nCreateService ERROR: Circular dependency\r\n");
            break;
        default:
            os::wprintf(L"\r\nCreateService ERROR: unknown %d\r\n", code);
            break;
    }
}

// The calling thread's last error, or `fallback` when that is zero, so a failure is never reported
// as ERROR_SUCCESS; after a failed call that set no error, lastErrorOr(ERROR_BAD_PATHNAME) gives
// ERROR_BAD_PATHNAME.
os::DWORD lastErrorOr(os::DWORD fallback) {
    os::DWORD error = os::GetLastError();
    return error != os::ERROR_SUCCESS ? error : fallback;
}

// The image path to register, or the code of the failure. A boot driver's path stays as given;
// others are made absolute. A service's program is always quoted, so that no program placed at a
// blank of its path could run in its place, and its parameters follow.
os::DWORD registeredImagePath(const wchar_t* imagePath, bool isDriver, os::DWORD startType, const wchar_t* parameters,
                              std::wstring& registered) {
    if (isDriver && startType == os::SERVICE_BOOT_START) {
        registered = imagePath;
        return os::ERROR_SUCCESS;
    }
    wchar_t absolute[ABSOLUTE_PATH_CAPACITY];
    // The path is resolved against the process's current directory. On success the call returns
    // the length without the terminator; when the buffer is too small it returns the size needed
    // including the terminator, so any length of ABSOLUTE_PATH_CAPACITY or more means the path did
    // not fit.
    os::DWORD length = os::GetFullPathNameW(imagePath, ABSOLUTE_PATH_CAPACITY, absolute, nullptr);
    if (length == 0 || length >= ABSOLUTE_PATH_CAPACITY) {
        os::wprintf(L"\r\nCan't get path name\r\n");
        // A path too long to fit is no failure of the call itself, which then leaves no code.
        return length == 0 ? lastErrorOr(os::ERROR_BAD_PATHNAME) : os::ERROR_FILENAME_EXCED_RANGE;
    }
    // Example: imagePath svc.exe resolved in C:\dir with parameters KWZTPNAgent gives
    // "C:\dir\svc.exe" KWZTPNAgent, while a driver gets C:\dir\svc.sys without quotes.
    registered = isDriver ? std::wstring(absolute) : L"\"" + std::wstring(absolute) + L"\"";
    if (parameters != nullptr) registered += L" " + std::wstring(parameters);
    return os::ERROR_SUCCESS;
}

}  // namespace

// Creates a service or driver through the manager connection and sets its description; returns
// true on success, with the code in *result. Arguments are checked in this order: result,
// parameters, connection, image path, name, display name, and the first one that fails sets
// *result and ends the call.
bool w2kServiceAdd(os::SC_HANDLE manager, const wchar_t* name, const wchar_t* displayName, const wchar_t* imagePath,
                   bool isDriver, os::DWORD startType, const wchar_t* parameters, const wchar_t* dependencies,
                   const wchar_t* description, bool isUpgrade, os::DWORD* result) {
    if (result == nullptr) return false;
    *result = os::ERROR_SUCCESS;
    // Parameters are accepted only for services and only up to 128 characters; a driver given any
    // parameters is refused.
    if (parameters != nullptr && (isDriver || std::wstring(parameters).size() > MAX_PARAMETERS_LENGTH)) {
        *result = os::ERROR_INVALID_PARAMETER;
        return false;
    }
    ManagerConnection connection(manager);
    if (connection.get() == nullptr) {
        os::wprintf(L"\r\nw2kServiceManager(): failed\r\n");
        *result = lastErrorOr(os::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return false;
    }
    if (imagePath == nullptr) {
        os::wprintf(L"\r\nInvalid path\r\n");
        *result = os::ERROR_INVALID_PARAMETER;
        return false;
    }
    std::wstring registered;
    *result = registeredImagePath(imagePath, isDriver, startType, parameters, registered);
    if (*result != os::ERROR_SUCCESS) return false;
    if (name == nullptr) {
        os::wprintf(L"\r\npwName == Null !\r\n");
        *result = os::ERROR_INVALID_PARAMETER;
        return false;
    }
    if (displayName == nullptr) {
        os::wprintf(L"\r\npwInfo == Null !\r\n");
        *result = os::ERROR_INVALID_PARAMETER;
        return false;
    }

    bool outcome = false;
    // The account argument is null, so the service runs as LocalSystem; no load-order group or tag
    // is set, and `dependencies` is passed through as given.
    os::SC_HANDLE service = os::CreateServiceW(
        connection.get(), name, displayName, os::SERVICE_ALL_ACCESS,
        isDriver ? os::SERVICE_KERNEL_DRIVER : os::SERVICE_WIN32_OWN_PROCESS, startType, os::SERVICE_ERROR_NORMAL,
        registered.c_str(), nullptr, nullptr, dependencies, nullptr, nullptr);
    if (service != nullptr) {
        os::UniqueServiceHandle created(service);
        if (description != nullptr) {
            // The description is copied because SERVICE_DESCRIPTIONW holds a non-const pointer.
            std::wstring text(description);
            os::SERVICE_DESCRIPTIONW info{text.data()};
            // A failed description only prints a line: the service stays created, *result stays
            // ERROR_SUCCESS and the call still returns true.
            if (!os::ChangeServiceConfig2W(created.get(), os::SERVICE_CONFIG_DESCRIPTION, &info))
                printWithSystemText(L"Failed to add service description: %s\n", os::GetLastError());
        }
        outcome = true;
    } else {
        *result = os::GetLastError();
        printCreateError(*result);
        printWithSystemText(L"w2kServiceAdd(): %s\n", *result);
        // During an upgrade, a service that is marked for deletion but not yet gone is counted as
        // added, with success in *result.
        if (isUpgrade && *result == os::ERROR_SERVICE_MARKED_FOR_DELETE) {
            *result = os::ERROR_SUCCESS;
            outcome = true;
        }
    }
    os::wprintf(L"w2kServiceAdd(): returning =%s\n", outcome ? L"true" : L"false");
    return outcome;
}

// Writes `prefix` as the REG_SZ value NamePrefix under the service's Parameters key, creating the
// key when it is absent. Returns the registry status, or ERROR_INVALID_PARAMETER for a null
// argument, a name over 130 characters, or a byte count of 520 or more UTF-16 units.
os::LONG setNamePrefixValue(const wchar_t* serviceName, const wchar_t* prefix, os::DWORD prefixBytes) {
    if (serviceName == nullptr || prefix == nullptr || std::wstring(serviceName).size() > MAX_SERVICE_NAME_FOR_KEY ||
        prefixBytes / 2 >= VALUE_DATA_CAPACITY)
        return os::ERROR_INVALID_PARAMETER;
    os::UniqueRegistryKey key;
    const std::wstring path = SERVICES_KEY + serviceName + PARAMETERS_SUBKEY;
    os::LONG status = os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                                          os::KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
    if (status != os::ERROR_SUCCESS) return status;
    // Registry strings are UTF-16: the prefix's first units, then the terminator.
    std::string data = os::toUtf16le(prefix).substr(0, prefixBytes / 2 * 2) + std::string(2, '\0');
    // The data is the kept units plus two zero bytes; an odd byte count is rounded down to whole
    // units, so prefixBytes 7 keeps 3 units and stores 8 bytes.
    return os::RegSetValueExW(key.get(), NAME_PREFIX_VALUE, 0, os::REG_SZ, reinterpret_cast<const os::BYTE*>(data.data()),
                              static_cast<os::DWORD>(data.size()));
}

// Installs a service or driver on its own manager connection, then writes its name prefix and
// optionally starts it, in that order. Returns false with the code in *result on any failure
// except the prefix write, which only prints a line.
bool w2kServiceLoad(const wchar_t* name, const wchar_t* displayName, const wchar_t* imagePath, bool start,
                    bool isDriver, os::DWORD startType, const wchar_t* parameters, const wchar_t* prefix,
                    const wchar_t* dependencies, const wchar_t* description, bool isUpgrade, os::DWORD* result) {
    if (result == nullptr) {
        os::wprintf(L"\r\nw2kServiceLoad(): pdwError == NULL!\r\n");
        return false;
    }
    if (name == nullptr) {
        os::wprintf(L"\r\nw2kServiceLoad(): pwName == NULL!\r\n");
        *result = os::ERROR_INVALID_PARAMETER;
        return false;
    }
    ManagerConnection connection(nullptr);
    if (connection.get() == nullptr) {
        os::wprintf(L"\r\nw2kServiceConnect failed\r\n");
        *result = lastErrorOr(os::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return false;
    }
    if (!w2kServiceAdd(connection.get(), name, displayName, imagePath, isDriver, startType, parameters, dependencies,
                       description, isUpgrade, result)) {
        os::wprintf(L"\r\nService add failed\r\n");
        return false;
    }
    if (prefix != nullptr) {
        // The programs of the product take their identity from this value: a failure must be seen,
        // though the installation stands.
        os::LONG written = setNamePrefixValue(name, prefix, static_cast<os::DWORD>(os::utf16Length(prefix) * 2));
        if (written != os::ERROR_SUCCESS)
            os::wprintf(L"\r\nWriting NamePrefix of %ws failed. Code %d\r\n", name, written);
    }
    if (start) {
        *result = w2kServiceStart(connection.get(), name);
        if (*result != os::ERROR_SUCCESS) {
            os::wprintf(L"\r\nService start failed\r\n");
            return false;
        }
    }
    return true;
}
