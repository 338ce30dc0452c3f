/*
 * Builds the environment variables that a process of a given account sees on the machine described
 * by a CurrentMachine, and the list of their names. machineEnvironment takes folders and
 * configuration from the machine and the user name from accountName, then derives the profile
 * path. It adds the common variables first, then those that depend on the Users folder, then the
 * 64-bit ones. machineEnvironmentNames gets its list by running machineEnvironment once on a 6.1
 * x64 configuration.
 */
#include "machine/MachineEnvironment.h"

#include "machine-core/MachineAccounts.h"

namespace os::detail {

namespace {

constexpr const wchar_t* COMMON_FILES = L"\\Common Files";
constexpr const wchar_t* SYSTEM_PROFILE = L"\\config\\systemprofile";
// Where a profile keeps the roaming and local application data, before and from 6.0 on.
constexpr const wchar_t* APPDATA_5 = L"\\Application Data";
constexpr const wchar_t* APPDATA_6 = L"\\AppData\\Roaming";
constexpr const wchar_t* LOCAL_APPDATA_6 = L"\\AppData\\Local";

constexpr const wchar_t* SYSTEM_DRIVE_NAME = L"SystemDrive";
constexpr const wchar_t* SYSTEM_ROOT_NAME = L"SystemRoot";
constexpr const wchar_t* WINDIR_NAME = L"windir";
constexpr const wchar_t* PROGRAM_FILES_NAME = L"ProgramFiles";
constexpr const wchar_t* COMMON_PROGRAM_FILES_NAME = L"CommonProgramFiles";
constexpr const wchar_t* PROGRAM_FILES_X86_NAME = L"ProgramFiles(x86)";
constexpr const wchar_t* COMMON_PROGRAM_FILES_X86_NAME = L"CommonProgramFiles(x86)";
constexpr const wchar_t* ALL_USERS_PROFILE_NAME = L"ALLUSERSPROFILE";
constexpr const wchar_t* PROGRAM_DATA_NAME = L"ProgramData";
constexpr const wchar_t* USER_PROFILE_NAME = L"USERPROFILE";
constexpr const wchar_t* APPDATA_NAME = L"APPDATA";
constexpr const wchar_t* LOCAL_APPDATA_NAME = L"LOCALAPPDATA";
constexpr const wchar_t* COMPUTER_NAME_NAME = L"COMPUTERNAME";
constexpr const wchar_t* USER_NAME_NAME = L"USERNAME";
constexpr const wchar_t* OS_NAME = L"OS";
constexpr const wchar_t* ARCHITECTURE_NAME = L"PROCESSOR_ARCHITECTURE";
constexpr const wchar_t* WOW64_ARCHITECTURE_NAME = L"PROCESSOR_ARCHITEW6432";

constexpr const wchar_t* OS_VALUE = L"Windows_NT";
constexpr const wchar_t* PROCESS_ARCHITECTURE = L"x86";
constexpr const wchar_t* NATIVE_X64_ARCHITECTURE = L"AMD64";

}  // namespace

std::vector<EnvironmentVariable> machineEnvironment(const CurrentMachine& machine, uid_t uid) {
    const MachineFolders& folders = machine.folders;
    const MachineConfig& config = machine.config;
    // The process is 32-bit, so on a 64-bit machine ProgramFiles and CommonProgramFiles name the
    // x86 program folder.
    const std::wstring programFiles = config.is64Bit() ? folders.programFilesX86 : folders.programFiles;
    const std::wstring userName = accountName(uid);
    // A user's profile uses the same name that accountName gives USERNAME, so the two always
    // agree.
    const std::wstring profile =
        uid == SYSTEM_ACCOUNT_UID ? folders.system + SYSTEM_PROFILE : folders.profiles + L"\\" + userName;

    std::vector<EnvironmentVariable> variables = {
        {SYSTEM_DRIVE_NAME, SYSTEM_DRIVE},
        {SYSTEM_ROOT_NAME, folders.windows},
        {WINDIR_NAME, folders.windows},
        {PROGRAM_FILES_NAME, programFiles},
        {COMMON_PROGRAM_FILES_NAME, programFiles + COMMON_FILES},
        {ALL_USERS_PROFILE_NAME, folders.allUsersProfile},
        {USER_PROFILE_NAME, profile},
        {APPDATA_NAME, profile + (config.hasUsersFolder() ? APPDATA_6 : APPDATA_5)},
        {COMPUTER_NAME_NAME, config.computerName},
        {USER_NAME_NAME, userName},
        {OS_NAME, OS_VALUE},
        {ARCHITECTURE_NAME, PROCESS_ARCHITECTURE},
    };
    // Only machines with a Users folder get ProgramData and LOCALAPPDATA; the same test picks the
    // APPDATA layout above.
    if (config.hasUsersFolder()) {
        variables.push_back({PROGRAM_DATA_NAME, folders.commonAppData});
        variables.push_back({LOCAL_APPDATA_NAME, profile + LOCAL_APPDATA_6});
    }
    // The x86 folder also appears under its own names, and PROCESSOR_ARCHITEW6432 reports the
    // native architecture while PROCESSOR_ARCHITECTURE stays x86.
    if (config.is64Bit()) {
        variables.push_back({PROGRAM_FILES_X86_NAME, folders.programFilesX86});
        variables.push_back({COMMON_PROGRAM_FILES_X86_NAME, folders.programFilesX86 + COMMON_FILES});
        variables.push_back({WOW64_ARCHITECTURE_NAME, NATIVE_X64_ARCHITECTURE});
    }
    return variables;
}

const std::vector<std::wstring>& machineEnvironmentNames() {
    // A 64-bit machine of the 6.x family has every variable there is.
    static const std::vector<std::wstring> names = [] {
        const MachineConfig fullest = defaultMachineConfig(6, 1, Architecture::X64);
        std::vector<std::wstring> all;
        // Only the names are kept, and they are constants, so the account chosen here affects only
        // values that are thrown away.
        for (const EnvironmentVariable& variable :
             machineEnvironment(CurrentMachine{fullest, machineFolders(fullest)}, SYSTEM_ACCOUNT_UID))
            all.push_back(variable.name);
        return all;
    }();
    return names;
}

}  // namespace os::detail
