#pragma once
// The names the platform gives the Windows versions and the processor architecture.
namespace vq {

inline constexpr wchar_t WINDOWS_2000_NAME[] = L"Windows 2000";
inline constexpr wchar_t WINDOWS_XP_NAME[] = L"Windows XP";
inline constexpr wchar_t WINDOWS_2003_NAME[] = L"Windows 2003";
inline constexpr wchar_t WINDOWS_VISTA_NAME[] = L"Windows Vista";
inline constexpr wchar_t WINDOWS_7_NAME[] = L"Windows 7";
// Every NT version before 2000.
inline constexpr wchar_t WINDOWS_NT_NAME[] = L"Windows NT";
inline constexpr wchar_t X86_ARCHITECTURE[] = L"x86";

}  // namespace vq
