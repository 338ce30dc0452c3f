/*
 * Derives the Windows-form folders of drive C: from the configured version and architecture, and
 * the list a new machine is laid out with. machineFolders picks the 5.x or 6.x spellings and adds
 * the WOW64 folders only for x64. foldersOfNewMachine builds on it, adding Temp, the drivers
 * folders and Public, and drops repeats.
 */
#include "machine-core/MachineFolders.h"

#include <set>

namespace os::detail {

namespace {

// Joins with a single backslash, so `folder` must come without a trailing one: join(L"C:",
// L"Users") gives C:\Users.
std::wstring join(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

}  // namespace

MachineFolders machineFolders(const MachineConfig& config) {
    const std::wstring drive = SYSTEM_DRIVE;
    // hasUsersFolder is majorVersion >= 6: for 6.1 the names are Windows and System32, for 5.1
    // WINDOWS and system32.
    const bool newer = config.hasUsersFolder();
    MachineFolders folders;
    folders.windows = join(drive, newer ? L"Windows" : L"WINDOWS");
    folders.system = join(folders.windows, newer ? L"System32" : L"system32");
    folders.programFiles = join(drive, L"Program Files");
    // On x86 systemX86 and programFilesX86 stay empty and are never listed by foldersOfNewMachine.
    if (config.is64Bit()) {
        folders.systemX86 = join(folders.windows, L"SysWOW64");
        folders.programFilesX86 = join(drive, L"Program Files (x86)");
    }
    if (newer) {
        folders.profiles = join(drive, L"Users");
        folders.allUsersProfile = join(drive, L"ProgramData");
        folders.commonAppData = folders.allUsersProfile;
    } else {
        folders.profiles = join(drive, L"Documents and Settings");
        folders.allUsersProfile = join(folders.profiles, L"All Users");
        folders.commonAppData = join(folders.allUsersProfile, L"Application Data");
    }
    return folders;
}

std::vector<std::wstring> foldersOfNewMachine(const MachineConfig& config) {
    MachineFolders folders = machineFolders(config);
    std::vector<std::wstring> all = {folders.windows,         join(folders.windows, L"Temp"),
                                     folders.system,          join(folders.system, L"drivers"),
                                     folders.programFiles,    folders.profiles,
                                     folders.allUsersProfile, folders.commonAppData};
    if (config.is64Bit()) {
        all.push_back(folders.systemX86);
        all.push_back(join(folders.systemX86, L"drivers"));
        all.push_back(folders.programFilesX86);
    }
    if (config.hasUsersFolder()) all.push_back(join(folders.profiles, L"Public"));
    // On 6.x the shared profile and the shared data are one folder; list it once.
    std::vector<std::wstring> unique;
    std::set<std::wstring> seen;
    // insert's second is false for a folder already seen, so each folder keeps the place of its
    // first occurrence and the order built above survives.
    for (const std::wstring& folder : all)
        if (seen.insert(folder).second) unique.push_back(folder);
    return unique;
}

}  // namespace os::detail
