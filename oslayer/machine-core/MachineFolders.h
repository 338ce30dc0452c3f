#pragma once
// The folders of drive C: that Windows of the machine's version and architecture keeps, in Windows
// form. The tool that creates a machine lays them out, and the folder queries answer with them, so
// both always agree.
#include <string>
#include <vector>

#include "machine-core/MachineConfig.h"

namespace os::detail {

constexpr const wchar_t* SYSTEM_DRIVE = L"C:";

struct MachineFolders {
    std::wstring windows;          // C:\WINDOWS (5.x) or C:\Windows (6.x)
    std::wstring system;           // the native system folder, <windows>\system32 (System32 on 6.x)
    std::wstring systemX86;        // on x64 <windows>\SysWOW64, the system folder of 32-bit programs; else empty
    std::wstring programFiles;     // C:\Program Files
    std::wstring programFilesX86;  // on x64 C:\Program Files (x86); else empty
    std::wstring profiles;         // C:\Documents and Settings (5.x) or C:\Users (6.x)
    std::wstring allUsersProfile;  // <profiles>\All Users (5.x) or C:\ProgramData (6.x)
    std::wstring commonAppData;    // <allUsersProfile>\Application Data (5.x) or C:\ProgramData (6.x)
};

MachineFolders machineFolders(const MachineConfig& config);

// Every folder a new machine has, parents before children.
std::vector<std::wstring> foldersOfNewMachine(const MachineConfig& config);

}  // namespace os::detail
