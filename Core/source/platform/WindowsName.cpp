#include "os/SystemInfo.h"
#include "platform/PlatformInfo.h"

namespace vq {

namespace {

struct NamedVersion {
    os::DWORD major;
    os::DWORD minor;
    const wchar_t* name;
};

constexpr NamedVersion NAMED_VERSIONS[] = {
    {5, 0, WINDOWS_2000_NAME}, {5, 1, WINDOWS_XP_NAME}, {5, 2, WINDOWS_2003_NAME},
    {6, 0, WINDOWS_VISTA_NAME}, {6, 1, WINDOWS_7_NAME},
};
constexpr os::DWORD FIRST_NAMED_MAJOR = 5;

struct WindowsFacts {
    std::wstring name;
    bool is2000, isXP, is2003, isVista, is7;
};

const WindowsFacts& windowsFacts() {
    static const WindowsFacts facts = [] {
        WindowsFacts found;
        found.name = detectWindowsName();
        found.is2000 = found.name == WINDOWS_2000_NAME;
        found.isXP = found.name == WINDOWS_XP_NAME;
        found.is2003 = found.name == WINDOWS_2003_NAME;
        found.isVista = found.name == WINDOWS_VISTA_NAME;
        found.is7 = found.name == WINDOWS_7_NAME;
        return found;
    }();
    return facts;
}

}  // namespace

std::wstring windowsNameOf(os::DWORD platformId, os::DWORD majorVersion, os::DWORD minorVersion) {
    if (platformId != os::VER_PLATFORM_WIN32_NT) return std::wstring();
    if (majorVersion < FIRST_NAMED_MAJOR) return WINDOWS_NT_NAME;
    for (const NamedVersion& version : NAMED_VERSIONS)
        if (version.major == majorVersion && version.minor == minorVersion) return version.name;
    return std::wstring();
}

std::wstring detectWindowsName() {
    os::OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!os::GetVersionExW(&version)) return std::wstring();
    return windowsNameOf(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
}

const std::wstring& windowsName() { return windowsFacts().name; }
bool isWindows2000() { return windowsFacts().is2000; }
bool isWindowsXP() { return windowsFacts().isXP; }
bool isWindows2003() { return windowsFacts().is2003; }
bool isWindowsVista() { return windowsFacts().isVista; }
bool isWindows7() { return windowsFacts().is7; }

}  // namespace vq
