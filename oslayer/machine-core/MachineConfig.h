#pragma once
// machine.conf: the facts of the Windows computer a machine folder plays. A text file of
// "Key=Value" lines (UTF-8; blank lines and lines starting with "#" are ignored):
//
//   WindowsVersion=5.1            major.minor, as GetVersionExW reports it
//   BuildNumber=2600
//   ServicePack=3                 major number of the service pack; 0 for none
//   Architecture=x86              x86 or x64; on x64 every program of the system runs under WOW64
//   ComputerName=KWZ-MACHINE
//   Administrators=alice,1001     user names or uids, separated by commas; may be empty
//   ShellFolderQueriesFail=no     yes makes the shell's folder queries fail, to reach the fallbacks
//   AutoStartServices=yes         no keeps the automatic services stopped when the daemon starts
//   Screen=1280x800               the screen's width and height in pixels
//   SessionNotifications=yes      no leaves wtsapi32.dll out, as on a system without the service
//
// Only WindowsVersion and Architecture are required; the other keys have the defaults below.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/Types.h"

namespace os::detail {

constexpr const char* MACHINE_CONFIG_FILE = "machine.conf";

enum class Architecture { X86, X64 };

struct MachineConfig {
    DWORD majorVersion = 5;
    DWORD minorVersion = 1;
    DWORD buildNumber = 2600;
    DWORD servicePack = 3;
    Architecture architecture = Architecture::X86;
    std::wstring computerName = L"KWZ-MACHINE";
    std::vector<std::wstring> administrators;
    bool shellFolderQueriesFail = false;
    bool autoStartServices = true;
    DWORD screenWidth = 1280;
    DWORD screenHeight = 800;
    bool sessionNotifications = true;

    bool is64Bit() const { return architecture == Architecture::X64; }
    // The 6.x family keeps profiles in "Users" and shared data in "ProgramData".
    bool hasUsersFolder() const { return majorVersion >= 6; }
};

// A configuration for the given version with the build number and service pack of its last
// release (for example 5.1: build 2600, service pack 3); versions not in that table get build 0 and
// no service pack.
MachineConfig defaultMachineConfig(DWORD majorVersion, DWORD minorVersion, Architecture architecture);

// A value of machine.conf that is missing, unknown or wrong; `key` names it, and the text names the
// key as machine.conf spells it.
class MachineConfigError : public std::runtime_error {
public:
    enum class Fault { Unknown, Missing, Malformed };
    // `requirement` says what a malformed value must be ("x86 or x64").
    MachineConfigError(const std::string& key, Fault fault, const std::string& requirement = std::string());
    // The same text with the key called `name`, for a reader who gave the value under another name
    // (an option of oslayer-machine).
    std::string describe(const std::string& name) const;
    Fault fault() const { return fault_; }

    const std::string key;

private:
    Fault fault_;
    std::string requirement_;
};

// Builds a configuration from the keys of machine.conf and their values; throws MachineConfigError.
MachineConfig machineConfigFromValues(const std::map<std::string, std::string>& values);

// Parses the text of a machine.conf. Throws std::runtime_error naming `origin` and the line for an
// unknown or repeated key, a bad value or a missing required key.
MachineConfig parseMachineConfig(const std::string& text, const std::string& origin);
// The text of a machine.conf that parses back to `config`.
std::string formatMachineConfig(const MachineConfig& config);

// Reads <machineFolder>/machine.conf; throws std::runtime_error when it cannot be read or parsed.
MachineConfig readMachineConfig(const std::string& machineFolder);
// Writes it (replacing the file whole, so a reader never sees half of it).
void writeMachineConfig(const std::string& machineFolder, const MachineConfig& config);

}  // namespace os::detail
