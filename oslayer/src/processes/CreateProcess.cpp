// CreateProcessW: a program of the machine started as a host process, with the handles it inherits.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <memory>

#include "base/EnvironmentBlock.h"
#include "base/HandleTable.h"
#include "base/HostFiles.h"
#include "base/StartedProcesses.h"
#include "base/Win32Result.h"
#include "os/Errors.h"
#include "os/Processes.h"
#include "os/Text.h"
#include "processes/ChildSpawn.h"
#include "processes/WindowsCommandLine.h"

namespace os {

namespace detail {

namespace {

constexpr DWORD OFFERED_FLAGS = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;

// The Windows path of the program: the application name as given, else the command line's first
// token with ".exe" added when its name has no extension.
std::wstring programPath(LPCWSTR applicationName, const CommandLine* line) {
    if (applicationName != nullptr) return applicationName;
    std::wstring path = line->program;
    const std::size_t separator = path.find_last_of(L"\\/:");
    const std::size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    if (path.find(L'.', nameStart) == std::wstring::npos) path += L".exe";
    return path;
}

// The host file of the program, or the Win32 code of why there is none to run.
DWORD findProgram(const std::wstring& windowsPath, std::string& host) {
    host = hostFilePath(windowsPath.c_str());
    if (host.empty()) return GetLastError();
    struct stat info;
    if (::stat(host.c_str(), &info) != 0) return fileErrorFromErrno(errno, host);
    return S_ISDIR(info.st_mode) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// The host folder the process starts in.
DWORD findDirectory(LPCWSTR windowsPath, std::optional<std::string>& host) {
    if (windowsPath == nullptr) return ERROR_SUCCESS;
    std::string found = hostFilePath(windowsPath);
    if (found.empty()) return GetLastError();
    if (!isHostFolder(found)) return ERROR_DIRECTORY;
    host = std::move(found);
    return ERROR_SUCCESS;
}

// The descriptor a started process gets for `handle` as a standard handle: only an inheritable
// handle that is inherited passes on; -1 (the host's /dev/null) otherwise.
int standardDescriptor(HANDLE handle, bool inheritHandles) {
    if (!inheritHandles || handleInheritance(handle) != std::optional<bool>(true)) return -1;
    std::shared_ptr<KernelObject> object = findHandle(handle);
    return object ? object->inheritedDescriptor() : -1;
}

DWORD startProcess(LPCWSTR applicationName, LPCWSTR commandLine, bool inheritHandles, LPCWSTR currentDirectory,
                   const STARTUPINFOW& startup, PROCESS_INFORMATION& information) {
    std::optional<CommandLine> line;
    if (commandLine != nullptr) line = splitCommandLine(commandLine);
    if (!line && applicationName == nullptr) return ERROR_INVALID_PARAMETER;

    SpawnPlan plan;
    if (DWORD missing = findProgram(programPath(applicationName, line ? &*line : nullptr), plan.program)) return missing;
    if (DWORD missing = findDirectory(currentDirectory, plan.directory)) return missing;
    if (line) {
        plan.arguments.push_back(wideToUtf8(line->program));
        for (const std::wstring& argument : line->arguments) plan.arguments.push_back(wideToUtf8(argument));
    } else {
        plan.arguments.push_back(wideToUtf8(applicationName));
    }
    plan.environment = environmentBlock();

    // The objects stay alive, and their descriptors open, until the process has started.
    std::vector<std::shared_ptr<KernelObject>> inherited;
    if (inheritHandles) inherited = inheritableObjects();
    for (const auto& object : inherited)
        if (object->inheritedDescriptor() >= 0) plan.inherited.push_back(object->inheritedDescriptor());
    std::vector<std::shared_ptr<KernelObject>> standardObjects;
    if ((startup.dwFlags & STARTF_USESTDHANDLES) != 0) {
        const HANDLE standard[3] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
        std::array<int, 3> descriptors{};
        for (std::size_t i = 0; i < 3; ++i) {
            descriptors[i] = standardDescriptor(standard[i], inheritHandles);
            if (descriptors[i] >= 0) standardObjects.push_back(findHandle(standard[i]));
        }
        plan.standard = descriptors;
    }

    DWORD error = ERROR_SUCCESS;
    const pid_t pid = spawnChild(plan, error);
    if (pid == 0) return error;
    HANDLE thread = nullptr;
    HANDLE process = adoptStartedProcess(pid, thread);
    if (process == nullptr) return GetLastError();
    information.hProcess = process;
    information.hThread = thread;
    information.dwProcessId = static_cast<DWORD>(pid);
    // A host process's first thread has the process's id.
    information.dwThreadId = static_cast<DWORD>(pid);
    return ERROR_SUCCESS;
}

}  // namespace

}  // namespace detail

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*,
                    BOOL inheritHandles, DWORD creationFlags, void* environment, LPCWSTR currentDirectory,
                    STARTUPINFOW* startupInfo, PROCESS_INFORMATION* information) {
    if (startupInfo == nullptr || information == nullptr || environment != nullptr ||
        (creationFlags & ~detail::OFFERED_FLAGS) != 0)
        return detail::reportResult(ERROR_INVALID_PARAMETER);
    return detail::reportResult(detail::startProcess(applicationName, commandLine, inheritHandles != FALSE,
                                                     currentDirectory, *startupInfo, *information));
}

}  // namespace os
