/*
 * Names the running Windows version from its platform ID and major and minor version numbers. The
 * name is read once and the isWindows… flags compare against it.
 */
#include "os/SystemInfo.h"
#include "platform/PlatformInfo.h"

namespace vq {

namespace {

struct NamedVersion {
    os::DWORD major;
    os::DWORD minor;
    const wchar_t* name;
};

// Only these major.minor pairs have names. For example, 6.1 maps to WINDOWS_7_NAME, while 6.2 maps
// to nothing.
constexpr NamedVersion NAMED_VERSIONS[] = {
    {5, 0, WINDOWS_2000_NAME}, {5, 1, WINDOWS_XP_NAME}, {5, 2, WINDOWS_2003_NAME},
    {6, 0, WINDOWS_VISTA_NAME}, {6, 1, WINDOWS_7_NAME},
};
constexpr os::DWORD FIRST_NAMED_MAJOR = 5;

}  // namespace

std::wstring windowsNameOf(os::DWORD platformId, os::DWORD majorVersion, os::DWORD minorVersion) {
    // Platforms other than NT get an empty name.
    if (platformId != os::VER_PLATFORM_WIN32_NT) return std::wstring();
    // Every NT release before major version 5 shares one name.
    if (majorVersion < FIRST_NAMED_MAJOR) return WINDOWS_NT_NAME;
    for (const NamedVersion& version : NAMED_VERSIONS)
        if (version.major == majorVersion && version.minor == minorVersion) return version.name;
    return std::wstring();
}

std::wstring detectWindowsName() {
    os::OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // If the version cannot be read, the name is empty and every isWindows… flag is false.
    if (!os::GetVersionExW(&version)) return std::wstring();
    return windowsNameOf(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
}

// The name cannot change while the process runs; the flags follow from it.
const std::wstring& windowsName() {
    static const std::wstring name = detectWindowsName();
    return name;
}
bool isWindows2000() { return windowsName() == WINDOWS_2000_NAME; }
bool isWindowsXP() { return windowsName() == WINDOWS_XP_NAME; }
bool isWindows2003() { return windowsName() == WINDOWS_2003_NAME; }
bool isWindowsVista() { return windowsName() == WINDOWS_VISTA_NAME; }
bool isWindows7() { return windowsName() == WINDOWS_7_NAME; }

}  // namespace vq
