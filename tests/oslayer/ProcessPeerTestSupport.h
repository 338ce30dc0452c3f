#pragma once
// The process peer (tests/peers/ProcessPeer) installed into a test's machine as a Windows program,
// and the pieces of Win32 process handling the process and shell tests share.
#include <filesystem>
#include <string>

#include "os/Errors.h"
#include "os/Files.h"
#include "os/System.h"

namespace processtest {

// Where the peer lies in the machine, as a program of it sees it.
inline const std::wstring PEER_FOLDER = L"C:\\Program Files\\Peers";
inline const std::wstring PEER_PROGRAM = PEER_FOLDER + L"\\ProcessPeer.exe";

// Installs the peer into the machine folder `machineRoot` (a link to the built program) and
// returns its Windows path.
inline std::wstring installProcessPeer(const std::string& machineRoot) {
    const std::filesystem::path folder = std::filesystem::path(machineRoot) / "drive_c/Program Files/Peers";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(PROCESS_PEER_PROGRAM, folder / "ProcessPeer.exe");
    return PEER_PROGRAM;
}

// Reads a pipe until its writers have all gone (ReadFile fails with 109).
inline std::string readToEnd(os::HANDLE pipe) {
    std::string text;
    char buffer[256];
    os::DWORD got = 0;
    while (os::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) text.append(buffer, got);
    return text;
}

}  // namespace processtest
