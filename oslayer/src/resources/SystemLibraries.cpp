/*
 * Recognises the wtsapi32 system library by its name or by its path in a system folder, and
 * answers for it without loading any file. loadSystemLibrary hands out one fixed handle,
 * isLoadedSystemLibrary recognises that handle, and systemLibraryExport maps the library's two
 * exported names to the layer's own functions. Only loadSystemLibrary consults the current
 * machine, for its folders and its session-notification setting.
 */
#include "resources/SystemLibraries.h"

#include <cstdint>
#include <cstring>

#include "os/Errors.h"
#include "os/Text.h"
#include "os/Windows.h"

namespace os::detail {

namespace {

// Where wtsapi32.dll lies in a 32-bit process of XP; any value that is no other handle would do.
HMODULE const WTSAPI32_MODULE = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x76F50000u));
constexpr const wchar_t* WTSAPI32_NAME = L"wtsapi32";

// Names are compared exactly and with case, so "wtsregistersessionnotification" finds no entry.
struct Export {
    const char* name;
    FARPROC address;
};

const Export WTSAPI32_EXPORTS[] = {
    {"WTSRegisterSessionNotification", reinterpret_cast<FARPROC>(&WTSRegisterSessionNotification)},
    {"WTSUnRegisterSessionNotification", reinterpret_cast<FARPROC>(&WTSUnRegisterSessionNotification)},
};

}  // namespace

// Ordinals lie in the low 16 bits: (LPCSTR)2 shifted right by 16 gives 0.
bool isOrdinal(const char* procedureName) { return (reinterpret_cast<std::uintptr_t>(procedureName) >> 16) == 0; }

bool namesSystemLibrary(const std::wstring& name, const std::wstring& baseName, const CurrentMachine& machine) {
    const std::wstring fileName = baseName + L".dll";
    if (equalsNoCase(name, baseName) || equalsNoCase(name, fileName)) return true;
    const std::size_t separator = name.find_last_of(L"\\/");
    // A path must end in the full file name, so "C:\Windows\System32\wtsapi32" without ".dll" is
    // refused.
    if (separator == std::wstring::npos || !equalsNoCase(name.substr(separator + 1), fileName)) return false;
    const std::wstring folder = name.substr(0, separator);
    // The emptiness test keeps "\wtsapi32.dll", whose folder is empty, from matching a machine
    // with no 32-bit system folder.
    return equalsNoCase(folder, machine.folders.system) ||
           (!machine.folders.systemX86.empty() && equalsNoCase(folder, machine.folders.systemX86));
}

std::optional<HMODULE> loadSystemLibrary(const std::wstring& path) {
    std::optional<CurrentMachine> machine = currentMachine();
    if (!machine || !namesSystemLibrary(path, WTSAPI32_NAME, *machine)) return std::nullopt;
    // A null handle inside the optional means "recognised but left out", unlike nullopt, which
    // means "not this library".
    if (!machine->config.sessionNotifications) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return WTSAPI32_MODULE;
}

bool isLoadedSystemLibrary(HMODULE module) { return module == WTSAPI32_MODULE; }

FARPROC systemLibraryExport(HMODULE module, const char* procedureName) {
    // Ordinals are turned away before strcmp, which would otherwise read a small number as an
    // address.
    if (module == WTSAPI32_MODULE && procedureName != nullptr && !isOrdinal(procedureName))
        for (const Export& entry : WTSAPI32_EXPORTS)
            if (std::strcmp(entry.name, procedureName) == 0) return entry.address;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

}  // namespace os::detail
