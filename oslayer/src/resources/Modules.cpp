/*
 * Hands out two fixed module handles, one for the program itself (a null name) and one for
 * kernel32 when the current machine takes the name as that system library. GetProcAddress sends
 * handles of loaded system libraries to systemLibraryExport. On the kernel32 handle it finds only
 * IsWow64Process, and only when the configured Windows version has it. Every other lookup fails
 * with the last error set.
 */
#include "os/Modules.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "base/CurrentMachine.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Text.h"
#include "resources/SystemLibraries.h"

namespace os {

namespace {

// Where kernel32.dll lies in a 32-bit process of XP; any value that is no other handle would do.
HMODULE const KERNEL32_MODULE = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7C800000u));
// Returned for a null name. It must differ from KERNEL32_MODULE, since GetProcAddress tells the
// two apart by value alone.
HMODULE const OWN_PROGRAM_MODULE = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x00400000u));

constexpr const wchar_t* KERNEL32_NAME = L"kernel32";
constexpr const char* IS_WOW64_PROCESS_NAME = "IsWow64Process";

constexpr DWORD FIRST_VERSION_WITH_IT = 6;
// XP and Server 2003 gained it with a service pack.
constexpr DWORD XP_SERVICE_PACK_WITH_IT = 2;
constexpr DWORD SERVER_2003_SERVICE_PACK_WITH_IT = 1;

bool hasIsWow64Process(const detail::MachineConfig& config) {
    if (config.majorVersion >= FIRST_VERSION_WITH_IT) return true;
    if (config.majorVersion != 5) return false;
    if (config.minorVersion == 1) return config.servicePack >= XP_SERVICE_PACK_WITH_IT;
    if (config.minorVersion == 2) return config.servicePack >= SERVER_2003_SERVICE_PACK_WITH_IT;
    return false;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName == nullptr) return OWN_PROGRAM_MODULE;
    std::optional<detail::CurrentMachine> machine = detail::currentMachine();
    if (machine && detail::namesSystemLibrary(moduleName, KERNEL32_NAME, *machine)) return KERNEL32_MODULE;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procedureName) {
    if (detail::isLoadedSystemLibrary(module)) return detail::systemLibraryExport(module, procedureName);
    if (module != KERNEL32_MODULE && module != OWN_PROGRAM_MODULE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::optional<detail::CurrentMachine> machine = detail::currentMachine();
    // isOrdinal is tested first so that strcmp only ever gets a name. No name is ever found on the
    // program's own handle.
    if (module == KERNEL32_MODULE && !detail::isOrdinal(procedureName) && std::strcmp(procedureName, IS_WOW64_PROCESS_NAME) == 0 &&
        machine && hasIsWow64Process(machine->config))
        return reinterpret_cast<FARPROC>(&IsWow64Process);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

}  // namespace os
