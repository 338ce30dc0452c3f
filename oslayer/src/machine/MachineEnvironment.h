#pragma once
// The variables Windows puts into the environment block of every process of a machine: its
// folders as a 32-bit program sees them, its name, and the account's name and profile.
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/CurrentMachine.h"

namespace os::detail {

struct EnvironmentVariable {
    std::wstring name;
    std::wstring value;
};

// For a process of account `uid`:
//   SystemDrive, SystemRoot, windir, ProgramFiles, CommonProgramFiles, ALLUSERSPROFILE, USERPROFILE,
//   APPDATA, COMPUTERNAME, USERNAME, OS, PROCESSOR_ARCHITECTURE (x86);
//   from 6.0 on ProgramData and LOCALAPPDATA;
//   on a 64-bit machine ProgramFiles(x86), CommonProgramFiles(x86) and PROCESSOR_ARCHITEW6432,
//   with ProgramFiles naming the 32-bit program folder.
// The system account's profile is <system folder>\config\systemprofile; a user's is
// <profiles>\<user name>.
std::vector<EnvironmentVariable> machineEnvironment(const CurrentMachine& machine, uid_t uid);

// Every name machineEnvironment gives on some machine.
const std::vector<std::wstring>& machineEnvironmentNames();

}  // namespace os::detail
