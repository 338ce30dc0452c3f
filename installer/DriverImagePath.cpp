#include <string>

#include "ServiceControl.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/System.h"

namespace {

constexpr const wchar_t* NATIVE_DRIVERS = L"System32\\Drivers\\";
constexpr const wchar_t* WOW64_DRIVERS = L"SysWOW64\\Drivers\\";
// The image path buffer, with its terminator.
constexpr std::size_t IMAGE_PATH_CAPACITY = 520;

}  // namespace

// Windows 2000 has no IsWow64Process, so it is looked for when the program runs; the layer always
// has it, and a machine without it could not be 64-bit, where a missing function meant "no".
bool isWow64() {
    os::BOOL wow64 = os::FALSE;
    return os::IsWow64Process(os::GetCurrentProcess(), &wow64) && wow64;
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
