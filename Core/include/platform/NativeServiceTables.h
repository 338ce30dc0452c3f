#pragma once
// The native system services (the kernel's Nt entry points) of each 32-bit Windows from Windows
// 2000 to Windows Vista, by the numbers of the kernel's system-service table. The tables are built
// when the program starts and stay unchanged until it ends.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

struct OsDescriptor {
    OsDescriptor(const wchar_t* osName, const wchar_t* version, const wchar_t* architecture);

    std::wstring osName;        // as the platform names the Windows version
    std::wstring version;       // major and minor version joined by a point
    std::wstring architecture;  // processor architecture of the table
};

struct NativeServiceEntry {
    NativeServiceEntry(std::int32_t number, const wchar_t* name, std::int32_t group, std::uint8_t flag);

    std::int32_t number;  // equals the row's position in its table
    std::wstring name;    // as ntdll exports it
    std::uint8_t flag;
    std::int32_t group;   // 1: process creation and driver loading; 2: some registry, security and port services
};

constexpr std::size_t WINDOWS_2000_SERVICE_COUNT = 248;
constexpr std::size_t WINDOWS_XP_SERVICE_COUNT = 284;
constexpr std::size_t WINDOWS_2003_SERVICE_COUNT = 295;
constexpr std::size_t WINDOWS_VISTA_SERVICE_COUNT = 395;

extern const OsDescriptor windows2000Descriptor;
extern const NativeServiceEntry windows2000NativeServices[WINDOWS_2000_SERVICE_COUNT];
extern const OsDescriptor windowsXpDescriptor;
extern const NativeServiceEntry windowsXpNativeServices[WINDOWS_XP_SERVICE_COUNT];
extern const OsDescriptor windows2003Descriptor;
extern const NativeServiceEntry windows2003NativeServices[WINDOWS_2003_SERVICE_COUNT];
extern const OsDescriptor windowsVistaDescriptor;
extern const NativeServiceEntry windowsVistaNativeServices[WINDOWS_VISTA_SERVICE_COUNT];

}  // namespace vq
