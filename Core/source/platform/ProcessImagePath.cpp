#include "platform/ProcessImagePath.h"

#include "os/Processes.h"
#include "os/System.h"
#include "platform/PathResolution.h"
#include "utility/SystemStrings.h"

namespace vq {

namespace {

constexpr os::DWORD QUERY_RIGHTS = os::PROCESS_QUERY_INFORMATION | os::PROCESS_VM_READ;
// No Windows path is longer; a name that does not fit is not a name.
constexpr int LONGEST_IMAGE_PATH = 32768;

// GetModuleFileNameExW into `path`, growing it until the name fits; false when it cannot be read.
bool readImagePath(os::HANDLE process, StackStringTempl<>& path) {
    for (int room = path.bufferSize();; room *= 2) {
        if (room > path.bufferSize()) {
            path.clear();
            path.reserve(room, true);
        }
        const os::DWORD length = os::GetModuleFileNameExW(process, nullptr, path.buffer(), static_cast<os::DWORD>(room));
        if (length == 0) return false;
        // A name that filled the buffer may have been cut.
        if (length < static_cast<os::DWORD>(room) - 1) return true;
        if (room >= LONGEST_IMAGE_PATH) return false;
    }
}

}  // namespace

bool getModuleImagePath(os::HANDLE process, StackStringTempl<>& path) {
    if (!readImagePath(process, path)) {
        path.assign(UNKNOWN_IMAGE_PATH);
        return false;
    }
    charUpper(path);
    StackStringTempl<> resolved;
    if (resolveFileName(resolved, path)) path.assign(resolved);
    return true;
}

bool getProcessImagePath(os::DWORD processId, StackStringTempl<>& path) {
    os::UniqueKernelHandle process(os::OpenProcess(QUERY_RIGHTS, os::FALSE, processId));
    if (!process) {
        path.assign(UNKNOWN_IMAGE_PATH);
        return false;
    }
    getModuleImagePath(process.get(), path);
    return true;
}

}  // namespace vq
