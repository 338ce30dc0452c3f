#include <string>

#include "ServiceControl.h"
#include "os/Errors.h"
#include "os/Modules.h"
#include "os/Processes.h"

namespace {

constexpr const wchar_t* NATIVE_DRIVERS = L"System32\\Drivers\\";
constexpr const wchar_t* WOW64_DRIVERS = L"SysWOW64\\Drivers\\";
// The image path buffer, with its terminator.
constexpr std::size_t IMAGE_PATH_CAPACITY = 520;

}  // namespace

// Windows 2000 and XP before its second service pack have no IsWow64Process, so it is looked for
// when the program runs; without it the system is not 64-bit.
bool isWow64() {
    os::HMODULE kernel = os::GetModuleHandleW(L"kernel32");
    if (kernel == nullptr) return false;
    using IsWow64ProcessFunction = os::BOOL (*)(os::HANDLE, os::BOOL*);
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(os::GetProcAddress(kernel, "IsWow64Process"));
    os::BOOL wow64 = os::FALSE;
    return isWow64Process != nullptr && isWow64Process(os::GetCurrentProcess(), &wow64) && wow64;
}

os::DWORD makeDriverImagePath(const wchar_t* path, std::wstring& imagePath) {
    if (path == nullptr) return os::ERROR_INVALID_PARAMETER;
    // Windows takes "/" for a separator as well as "\".
    std::wstring given(path);
    std::size_t last = given.find_last_of(L"\\/");
    std::wstring result = std::wstring(isWow64() ? WOW64_DRIVERS : NATIVE_DRIVERS) +
                          (last == std::wstring::npos ? given : given.substr(last + 1));
    if (result.size() >= IMAGE_PATH_CAPACITY) return os::ERROR_INVALID_PARAMETER;
    imagePath = result;
    return os::ERROR_SUCCESS;
}
