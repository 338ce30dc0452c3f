#include "machine-core/MachineSetup.h"

#include <filesystem>
#include <stdexcept>

#include "machine-core/MachineFolders.h"
#include "os/Text.h"

namespace os::detail {

namespace fs = std::filesystem;

namespace {

constexpr const char* SYSTEM_DRIVE_FOLDER = "drive_c";

// The host folder of a folder on drive C: of a machine that is being made: nothing exists yet, so
// the names are taken as written (lookups without regard to case are the path mapping's work).
fs::path hostFolderOnSystemDrive(const fs::path& machineFolder, const std::wstring& windowsPath) {
    fs::path host = machineFolder / SYSTEM_DRIVE_FOLDER;
    std::wstring rest = windowsPath.substr(std::wstring(SYSTEM_DRIVE).size());
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos) end = rest.size();
        if (end > start) host /= wideToUtf8(rest.substr(start, end - start));
        start = end + 1;
    }
    return host;
}

}  // namespace

void createMachine(const std::string& machineFolder, const MachineConfig& config) {
    fs::path root(machineFolder);
    std::error_code error;
    if (fs::exists(root / MACHINE_CONFIG_FILE, error))
        throw std::runtime_error(machineFolder + " already holds a machine");
    std::vector<fs::path> folders = {root / SYSTEM_DRIVE_FOLDER};
    for (const std::wstring& folder : foldersOfNewMachine(config))
        folders.push_back(hostFolderOnSystemDrive(root, folder));
    for (const fs::path& folder : folders) {
        fs::create_directories(folder, error);
        if (error) throw std::runtime_error(folder.string() + ": " + error.message());
    }
    writeMachineConfig(machineFolder, config);
}

}  // namespace os::detail
