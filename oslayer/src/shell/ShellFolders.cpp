/*
 * Answers SHGetFolderPathW from the current machine's folder table. The call checks its arguments,
 * clears the caller's buffer, reads the machine, picks a folder with shellFolder and copies it,
 * with its terminator, into the buffer. Unknown folders, absent entries and paths of MAX_PATH or
 * more characters all give E_INVALIDARG and leave the buffer empty.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "base/CurrentMachine.h"
#include "os/FilesByPath.h"
#include "os/Shell.h"

namespace os {

namespace {

// The folder a 32-bit program of the machine is shown; empty when the machine has none such.
std::wstring shellFolder(const detail::CurrentMachine& machine, int folder) {
    const detail::MachineFolders& folders = machine.folders;
    const bool wow64 = machine.config.is64Bit();
    switch (folder) {
        case CSIDL_COMMON_APPDATA:
            return folders.commonAppData;
        case CSIDL_PROGRAM_FILES:
            // On a 64-bit machine the 32-bit program is given the x86 folder even when it asks for
            // the plain Program Files folder.
            return wow64 ? folders.programFilesX86 : folders.programFiles;
        case CSIDL_PROGRAM_FILESX86:
            if (wow64) return folders.programFilesX86;
            // On a 32-bit machine the native folder stands in for the x86 one, but only when
            // hasUsersFolder holds. Otherwise the result is empty, which the caller reports as
            // E_INVALIDARG.
            return machine.config.hasUsersFolder() ? folders.programFiles : std::wstring();
        default:
            return std::wstring();
    }
}

}  // namespace

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE token, DWORD flags, LPWSTR path) {
    if (path == nullptr || token != nullptr || (flags != SHGFP_TYPE_CURRENT && flags != SHGFP_TYPE_DEFAULT))
        return E_INVALIDARG;
    path[0] = L'\0';
    std::optional<detail::CurrentMachine> machine = detail::currentMachine();
    if (!machine || machine->config.shellFolderQueriesFail) return E_FAIL;
    const std::wstring found = shellFolder(*machine, folder);
    if (found.empty() || found.size() >= MAX_PATH) return E_INVALIDARG;
    std::copy(found.begin(), found.end(), path);
    path[found.size()] = L'\0';
    return S_OK;
}

}  // namespace os
