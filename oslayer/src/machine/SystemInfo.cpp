/*
 * Answers version and folder queries from the current machine's configuration and folders, fetched
 * again on each call through currentMachineOrError.
 */
#include "os/SystemInfo.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/CurrentMachine.h"
#include "base/TextDelivery.h"
#include "os/Errors.h"

namespace os {

namespace {

constexpr const wchar_t* SERVICE_PACK_TEXT = L"Service Pack ";

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size field must match exactly: a smaller value fails with ERROR_INSUFFICIENT_BUFFER and
    // a larger one with ERROR_NOT_SUPPORTED.
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW) ? ERROR_INSUFFICIENT_BUFFER
                                                                         : ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::optional<detail::CurrentMachine> machine = detail::currentMachineOrError();
    // Without a current machine the call fails and leaves the info fields as they were.
    if (!machine) return FALSE;
    const detail::MachineConfig& config = machine->config;
    info->dwMajorVersion = config.majorVersion;
    info->dwMinorVersion = config.minorVersion;
    info->dwBuildNumber = config.buildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::wstring servicePack;
    // Service pack 0 leaves szCSDVersion empty, and service pack 3 gives "Service Pack 3".
    if (config.servicePack != 0) servicePack = SERVICE_PACK_TEXT + std::to_wstring(config.servicePack);
    // The whole array is zeroed first, so the copied text needs no terminator of its own.
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), L'\0');
    std::copy(servicePack.begin(), servicePack.end(), info->szCSDVersion);
    return TRUE;
}

UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) {
    std::optional<detail::CurrentMachine> machine = detail::currentMachineOrError();
    // deliverText handles the buffer size, and a missing machine gives 0.
    return machine ? detail::deliverText(machine->folders.windows, buffer, size) : 0;
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    std::optional<detail::CurrentMachine> machine = detail::currentMachineOrError();
    return machine ? detail::deliverText(machine->folders.system, buffer, size) : 0;
}

}  // namespace os
